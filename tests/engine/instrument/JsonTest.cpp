#include "instrument/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace cbx;

namespace {

std::string errorOf(std::string_view text) {
    JsonValue v;
    std::string error;
    EXPECT_FALSE(parseJson(text, v, error)) << text;
    return error;
}

JsonValue parsed(std::string_view text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parseJson(text, v, error)) << error;
    return v;
}

}  // namespace

TEST(Json, ErrorsNameTheReasonLineAndColumn) {
    struct Case {
        std::string text, message;
    };
    const Case cases[] = {
        {"", "JSON error at line 1, column 1: unexpected end"},
        {"{\"a\":1,}", "JSON error at line 1, column 8: expected '\"'"},
        {"[1,]", "JSON error at line 1, column 4: unexpected character"},
        {"{ a:1}", "JSON error at line 1, column 3: expected '\"'"},
        {"truex", "JSON error at line 1, column 5: trailing characters"},
        {"1 2", "JSON error at line 1, column 3: trailing characters"},
        {"{\"a\" 1}", "JSON error at line 1, column 6: expected ':'"},
        {"{\"a\":1 2}", "JSON error at line 1, column 8: expected '}'"},
        {"[1 2]", "JSON error at line 1, column 4: expected ']'"},
        {"{\"a\":1", "JSON error at line 1, column 7: unexpected end"},
        {"[1,", "JSON error at line 1, column 4: unexpected end"},
        {"\"abc", "JSON error at line 1, column 5: unterminated string"},
        {"\"abc\\", "JSON error at line 1, column 6: unterminated string"},
        {"-", "JSON error at line 1, column 1: unexpected character"},
        {"{\"a\": @}", "JSON error at line 1, column 7: unexpected character"},
        // Lines end at "\n", "\r\n" or a lone "\r"; the column restarts after each.
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", "JSON error at line 3, column 7: expected ':'"},
        {"{\r\n  \"a\": 1,\r\n  \"b\" 2\r\n}", "JSON error at line 3, column 7: expected ':'"},
        {"[1,\r\r @]", "JSON error at line 3, column 2: unexpected character"},
        {"  \r\n\t", "JSON error at line 2, column 2: unexpected end"},
        {"[\n1,\n", "JSON error at line 3, column 1: unexpected end"},
        // A column is a character: the two bytes of an accented letter count once.
        {"{\"caf\xc3\xa9\" 1}", "JSON error at line 1, column 9: expected ':'"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.text), c.message) << c.text;
}

TEST(Json, EmptyContainersAndEscapes) {
    EXPECT_EQ(parsed("{ \n}").type, JsonValue::Type::object);
    EXPECT_TRUE(parsed("[ ]").items.empty());
    EXPECT_EQ(parsed(R"("a\"b\nc\td\/e\\f\u0041")").text, "a\"b\nc\td/e\\fu0041");
    EXPECT_EQ(parsed("\"\xc3\xa9\x01\"").text, "\xc3\xa9\x01");  // UTF-8 and control bytes pass
}

TEST(Json, NumbersAreReadByStrtod) {
    EXPECT_DOUBLE_EQ(parsed("+1.5").number, 1.5);
    EXPECT_DOUBLE_EQ(parsed("0x10").number, 16.0);
    EXPECT_DOUBLE_EQ(parsed(".5").number, 0.5);
    EXPECT_TRUE(std::isinf(parsed("1e999").number));
    EXPECT_TRUE(std::isinf(parsed("-inf").number));
    EXPECT_TRUE(std::isnan(parsed("[nan]").items[0].number));
}

TEST(Json, DuplicateMembersKeepFirstForLookups) {
    const JsonValue v = parsed(R"({"a": 1, "b": "x", "a": 2})");
    ASSERT_EQ(v.items.size(), 3u);
    EXPECT_EQ(v.keys[2], "a");
    EXPECT_DOUBLE_EQ(v.find("a")->number, 1.0);
    EXPECT_EQ(v.find("c"), nullptr);
}

TEST(Json, TypedReadersRoundAndKeepOnMismatch) {
    const JsonValue v = parsed(R"({"up": 31.5, "down": -2.5, "s": "7", "big": 1e300, "nan": nan})");
    int target = 5;
    v.readInt("up", target);
    EXPECT_EQ(target, 32);
    v.readInt("down", target);
    EXPECT_EQ(target, -3);
    v.readInt("s", target);
    EXPECT_EQ(target, -3);
    v.readInt("big", target);
    EXPECT_EQ(target, 2147483647);
    v.readInt("nan", target);
    EXPECT_EQ(target, 2147483647);

    std::optional<double> number;
    v.readOptionalNumber("s", number);
    EXPECT_FALSE(number);
    std::optional<std::string> text;
    v.readOptionalText("s", text);
    EXPECT_EQ(text, "7");
}

TEST(Json, HostileInputFailsCleanly) {
    EXPECT_EQ(errorOf(std::string(100000, '[')), "JSON error at line 1, column 65: nesting too deep");
    EXPECT_EQ(errorOf(std::string(100000, '{')), "JSON error at line 1, column 2: expected '\"'");
    std::string nested;
    for (int i = 0; i < maxJsonDepth; ++i) nested += "[";
    for (int i = 0; i < maxJsonDepth; ++i) nested += "]";
    EXPECT_EQ(parsed(nested).type, JsonValue::Type::array);

    // Binary garbage, truncations and a NUL inside the text never crash.
    const std::string garbage("\x00\xff{\x80\"\x00", 6);
    JsonValue v;
    std::string error;
    EXPECT_FALSE(parseJson(garbage, v, error));
    const std::string doc = R"({"a": [1, 2.5, "x", {"b": null}], "c": true})";
    for (std::size_t n = 0; n < doc.size(); ++n) EXPECT_FALSE(parseJson(doc.substr(0, n), v, error)) << n;
    EXPECT_TRUE(parseJson(doc, v, error));
}
