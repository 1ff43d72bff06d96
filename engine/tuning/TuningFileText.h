#pragma once
// Reading the lines of a tuning file (a scale or a keyboard mapping): both kinds are
// plain text with "!" comment lines, in any line-end convention. Shared by the two readers
// so that their line numbers and messages agree.

#include <string>
#include <string_view>
#include <vector>

namespace cbx::tuningtext {

struct Line {
    int number = 0;          // 1-based, as an editor shows it
    std::string_view text;   // without its line end
};

/// Every line of `text` with its number; "\r\n", "\n" and a lone "\r" all end a line.
std::vector<Line> splitLines(std::string_view text);

/// A comment line: its first character is '!'.
inline bool isComment(std::string_view line) { return !line.empty() && line.front() == '!'; }

/// The line without leading and trailing blanks (spaces, tabs, other control characters).
std::string_view trim(std::string_view line);

/// The first blank-separated word of a line (empty when there is none).
std::string_view firstWord(std::string_view line);

/// A word as it may be quoted in a message: at most 40 characters, control and non-ASCII
/// bytes shown as '?'.
std::string quoted(std::string_view word);

/// "name, line N: " for a message about line N of the file `name`.
std::string at(const std::string& fileName, int line);

/// A whole decimal integer (optional sign, digits only); false when it is not one or does
/// not fit in an int.
bool parseInt(std::string_view word, int& value);

/// A finite decimal number (optional sign, digits, at most one point, an optional
/// exponent); false otherwise.
bool parseDecimal(std::string_view word, double& value);

}  // namespace cbx::tuningtext
