#pragma once
// A small JSON reader for instrument files: a recursive-descent parser over a byte
// string. It stops at the first error and reports it as one line naming the line and
// column where a text editor shows the problem ("JSON error at line 3, column 12:
// expected ':'"); whoever read the text from a file puts the file's name before it.
//
// It is deliberately lenient where instrument files from the design tool rely on it:
// numbers are read by the C library's strtod (so "+1", "0x10", "inf" pass), and string
// escapes other than \n and \t stand for the escaped byte itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cbx {

struct JsonValue {
    enum class Type { null, boolean, number, string, array, object };

    Type type = Type::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;   // array elements, or object member values
    std::vector<std::string> keys;  // object member names, parallel to items

    bool isObject() const { return type == Type::object; }

    /// The first member named `key`, or nullptr (also when this is not an object).
    const JsonValue* find(std::string_view key) const;

    // Readers that change the target only when the member exists with the right type.
    void readInt(std::string_view key, int& target) const;  // rounded, halves away from zero
    void readNumber(std::string_view key, double& target) const;
    void readText(std::string_view key, std::string& target) const;
    void readOptionalNumber(std::string_view key, std::optional<double>& target) const;
    void readOptionalText(std::string_view key, std::optional<std::string>& target) const;
};

/// Deepest nesting of arrays and objects accepted; deeper text fails with
/// "nesting too deep" instead of exhausting the stack. Instrument files nest 3 deep.
inline constexpr int maxJsonDepth = 64;

/// Parses a whole document. On failure returns false and sets `error` to
/// "JSON error at line L, column C: reason"; `value` is then unspecified.
bool parseJson(std::string_view text, JsonValue& value, std::string& error);

/// Rounds to the nearest int, halves away from zero, saturating at the int range.
/// NaN gives `fallback`.
int roundToInt(double value, int fallback);

}  // namespace cbx
