#pragma once
// The advice the string analysis gives about a design, in the words the musician reads.
// Warnings never stop a string from being built: the record stays playable whatever
// they say, except where the design cannot be a string at all (then the key is silent).

#include <string>
#include <string_view>

namespace cbx::designWarnings {

inline constexpr std::string_view tooTight =
    "Tension is above 85% of the break stress: the string would likely break when tuned.";
inline constexpr std::string_view tooSlack =
    "Tension is below 25% of the break stress: the string will feel slack and sound weak.";
inline constexpr std::string_view deflectionCapped =
    "Pluck deflection exceeds 4 mm: slack string, expect a very large pluck and buzz.";
inline constexpr std::string_view stringNotPhysical =
    "The string's length, gauge or pitch is not physical: this key stays silent.";
inline constexpr std::string_view bridgeNotPhysical =
    "The string's bridge point is not a number: this key stays silent.";
inline constexpr std::string_view pluckNotPhysical =
    "The plectrum's hardness or the pluck point is not physical: this key stays silent.";

/// A fundamental whose bridge mobility exceeds ten times the string's mean conductance
/// sits on a board resonance. Returns the wolf warning, with the ratio rounded to the
/// nearest whole number (halves away from zero), or an empty text when there is none.
std::string wolf(double fundamentalMobility, double meanConductance);

}  // namespace cbx::designWarnings
