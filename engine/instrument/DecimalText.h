#pragma once
// Numbers written for people to read, the same on every machine.
//
// printf and the streams follow the process's locale, and a host may set one with a
// decimal comma: "%.2f" then writes "1,00". Everything the instrument shows (parameter
// texts, the render tool's lines) goes through these instead, which write the C
// locale's form whatever the process's locale is.

#include <charconv>
#include <string>

namespace cbx {

/// `value` with exactly `decimals` digits after a decimal point, rounded to nearest as
/// "%.*f" rounds in the C locale ("1.00", "-7.9", "inf", "nan").
inline std::string fixedDecimals(double value, int decimals)
{
    // Room for the largest double written out in full (309 digits) and its decimals.
    char text[320 + 32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                      decimals < 0 ? 0 : (decimals > 32 ? 32 : decimals));
    return result.ec == std::errc{} ? std::string(text, result.ptr) : std::string("?");
}

/// The shortest text that reads back as `value` ("0.5", "600", "1e-05").
inline std::string shortestText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return result.ec == std::errc{} ? std::string(text, result.ptr) : std::string("?");
}

}  // namespace cbx
