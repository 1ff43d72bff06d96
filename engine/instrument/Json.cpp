#include "instrument/Json.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace cbx {
namespace {

struct ParseError {
    std::size_t offset;
    const char* reason;
    char awaited = 0;  // for "expected 'c'"
};

// strtod in the C locale whatever the program's locale is, so that "0.5" never
// depends on the user's decimal comma.
double strtodC(const char* begin, char** end) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(begin, end, cLocale);
}

// Where a byte offset of the text lies as an editor counts it, both from 1: a line ends
// at "\n", "\r\n" or a lone "\r"; a column is one UTF-8 character (the byte at the offset
// is the column's; an offset at the end is just past the text).
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPosition textPosition(std::string_view text, std::size_t offset) {
    TextPosition at;
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++at.line;
            at.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++at.column;  // a character's first byte; UTF-8 continuation bytes add nothing
        }
    }
    return at;
}

class Parser {
public:
    explicit Parser(std::string_view source) : text(source) {}

    JsonValue parseDocument() {
        JsonValue root = parseValue(0);
        skipWhitespace();
        if (pos != text.size()) throw ParseError{pos, "trailing characters"};
        return root;
    }

private:
    std::string_view text;
    std::size_t pos = 0;
    std::string numberBuffer;

    static bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    void skipWhitespace() {
        while (pos < text.size() && isWhitespace(text[pos])) ++pos;
    }

    char peek() {
        skipWhitespace();
        if (pos >= text.size()) throw ParseError{pos, "unexpected end"};
        return text[pos];
    }

    void expect(char c) {
        if (peek() != c) throw ParseError{pos, nullptr, c};
        ++pos;
    }

    bool startsWith(std::string_view word) const { return text.substr(pos).starts_with(word); }

    JsonValue parseValue(int depth) {
        const char c = peek();
        if (c == '{' || c == '[') {
            if (depth >= maxJsonDepth) throw ParseError{pos, "nesting too deep"};
            return c == '{' ? parseObject(depth + 1) : parseArray(depth + 1);
        }
        JsonValue value;
        if (c == '"') {
            value.type = JsonValue::Type::string;
            value.text = parseString();
        } else if (startsWith("true")) {
            pos += 4;
            value.type = JsonValue::Type::boolean;
            value.boolean = true;
        } else if (startsWith("false")) {
            pos += 5;
            value.type = JsonValue::Type::boolean;
        } else if (startsWith("null")) {
            pos += 4;
        } else {
            value.type = JsonValue::Type::number;
            value.number = parseNumber();
        }
        return value;
    }

    JsonValue parseObject(int depth) {
        JsonValue value;
        value.type = JsonValue::Type::object;
        ++pos;  // '{'
        if (peek() == '}') {
            ++pos;
            return value;
        }
        for (;;) {
            std::string key = parseString();
            if (peek() != ':') throw ParseError{pos, nullptr, ':'};
            ++pos;
            value.items.push_back(parseValue(depth));
            value.keys.push_back(std::move(key));
            skipWhitespace();
            if (pos >= text.size()) throw ParseError{pos, "unexpected end"};
            if (text[pos] == ',') {
                ++pos;
                continue;
            }
            expect('}');
            return value;
        }
    }

    JsonValue parseArray(int depth) {
        JsonValue value;
        value.type = JsonValue::Type::array;
        ++pos;  // '['
        if (peek() == ']') {
            ++pos;
            return value;
        }
        value.items.push_back(parseValue(depth));
        while (peek() == ',') {
            ++pos;
            value.items.push_back(parseValue(depth));
        }
        expect(']');
        return value;
    }

    std::string parseString() {
        expect('"');
        std::string out;
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos >= text.size()) {  // a backslash that ends the text stands for itself
                out.push_back('\\');
                break;
            }
            const char escaped = text[pos++];
            out.push_back(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
        }
        throw ParseError{text.size(), "unterminated string"};
    }

    double parseNumber() {
        // strtod needs a terminated string; copy the rest of the token's candidates.
        // Numbers are short, so copy at most a bounded run of bytes that strtod may use.
        const std::size_t runEnd = scanNumberRun();
        numberBuffer.assign(text.data() + pos, runEnd - pos);
        char* end = nullptr;
        const double number = strtodC(numberBuffer.c_str(), &end);
        const std::size_t consumed = static_cast<std::size_t>(end - numberBuffer.c_str());
        if (consumed == 0) throw ParseError{pos, "unexpected character"};
        pos += consumed;
        return number;
    }

    // The longest run from pos that strtod could possibly consume: leading blanks of
    // the C locale's isspace, then sign, digits, letters (hex, exponents, inf, nan),
    // points and the parentheses of nan(...). strtod stops by itself inside it.
    std::size_t scanNumberRun() const {
        std::size_t end = pos;
        while (end < text.size() && (text[end] == '\v' || text[end] == '\f' || isWhitespace(text[end])))
            ++end;
        while (end < text.size()) {
            const char c = text[end];
            const bool numeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                 (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.' ||
                                 c == '(' || c == ')' || c == '_';
            if (!numeric) break;
            ++end;
        }
        return end;
    }
};

}  // namespace

int roundToInt(double value, int fallback) {
    if (std::isnan(value)) return fallback;
    const double r = std::round(value);
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

bool parseJson(std::string_view text, JsonValue& value, std::string& error) {
    try {
        value = Parser(text).parseDocument();
        return true;
    } catch (const ParseError& e) {
        const TextPosition at = textPosition(text, e.offset);
        error = "JSON error at line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": ";
        if (e.reason != nullptr)
            error += e.reason;
        else
            error += std::string("expected '") + e.awaited + "'";
        return false;
    }
}

const JsonValue* JsonValue::find(std::string_view key) const {
    if (type != Type::object) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

void JsonValue::readInt(std::string_view key, int& target) const {
    if (const JsonValue* v = find(key); v != nullptr && v->type == Type::number)
        target = roundToInt(v->number, target);
}

void JsonValue::readNumber(std::string_view key, double& target) const {
    if (const JsonValue* v = find(key); v != nullptr && v->type == Type::number) target = v->number;
}

void JsonValue::readText(std::string_view key, std::string& target) const {
    if (const JsonValue* v = find(key); v != nullptr && v->type == Type::string) target = v->text;
}

void JsonValue::readOptionalNumber(std::string_view key, std::optional<double>& target) const {
    if (const JsonValue* v = find(key); v != nullptr && v->type == Type::number) target = v->number;
}

void JsonValue::readOptionalText(std::string_view key, std::optional<std::string>& target) const {
    if (const JsonValue* v = find(key); v != nullptr && v->type == Type::string) target = v->text;
}

}  // namespace cbx
