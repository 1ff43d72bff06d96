#pragma once
// The render tool's --analysis: what the string analysis makes of every key of an
// instrument, as a table for the musician who designs one (and for the library's
// README): length, gauge, wire, tension, break ratio, inharmonicity, pluck deflection,
// the fundamental's decay time, and the design warnings.

#include <string>
#include <string_view>

namespace render {

/// The report for instrument text at a sample rate; false with a message when the text
/// is no instrument.
bool designReport(std::string_view instrumentText, double sampleRate, std::string& report, std::string& error);

}  // namespace render
