#pragma once
// A scale in the Scala file format (.scl): a description line, the number of notes, then
// one line per note above 1/1, each either cents (a number with a point: "701.955",
// "-5.") or a ratio ("3/2", or a whole number "2"), with anything after the value
// ignored. Lines starting with "!" are comments; a blank line before a later note is
// refused (ScalaScale.cpp says why), blank lines after the last note are not.
// The last note is the scale's period, its "formal octave": 2/1 usually, but any interval
// above 1/1 (3/1 for a tritave scale, 1200.5 cents for a stretched one).
//
// The reader never throws. A bad file (no count, a count that is no number, fewer or more
// notes than it declares, a blank line in a note's place, a value that is neither cents
// nor a ratio, a ratio that is not positive, a period that does not rise above 1/1) gives
// one message that names the file and the line.

#include <string>
#include <string_view>
#include <vector>

namespace cbx {

struct ScalaScale {
    std::string description;
    std::vector<double> cents;  // note 1 .. N above 1/1; the last one is the period

    int size() const noexcept { return static_cast<int>(cents.size()); }
    double period() const noexcept { return cents.empty() ? 1200.0 : cents.back(); }

    /// Cents of scale step n above degree 0 (any n, negative too): the note n mod N,
    /// moved by whole periods.
    double stepCents(long long n) const noexcept;
};

/// The most notes a scale may declare: far beyond any real scale, and a bound on what a
/// damaged count can make the reader do.
inline constexpr int maxScaleNotes = 4096;

/// The farthest a note may lie from 1/1: a hundred thousand cents, some 83 octaves.
inline constexpr double maxNoteCents = 100000.0;

/// Reads the text of a .scl file called `fileName` (used in messages). On success fills
/// `scale` and returns true; on failure leaves it alone and sets `error`.
bool readScalaScale(std::string_view text, const std::string& fileName, ScalaScale& scale, std::string& error);

}  // namespace cbx
