#pragma once
// A keyboard mapping in the Scala format (.kbm): which scale degree each MIDI key plays
// and which key sounds at which frequency. After "!" comment lines, in this order:
//   map size (0: every key plays the next degree, no pattern), first and last key to
//   tune, middle key (where the pattern's first entry sits), reference key, its frequency
//   in Hz, the formal octave (how many degrees each repeat of the pattern lies above the
//   one before), then one line per entry of the pattern: a degree, or "x" for a key that
//   stays silent.
// A pattern may list fewer entries than its size: the rest are silent, and the pattern
// still repeats every map-size keys. Keys outside the first .. last range stay silent
// too. A blank line before a later value is refused (KeyboardMapping.cpp says why);
// blank lines at the end are not.
//
// Degrees are 0 or more and need not lie within the scale: one at or beyond the scale's
// size is taken a period higher for every time the size fits in it (TuningFile.h). The
// reader checks the file on its own; only whether the reference key sounds needs the
// scale, and is checked when both meet.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace cbx {

struct KeyboardMapping {
    static constexpr int unmapped = std::numeric_limits<int>::min();  // degrees may be negative

    int mapSize = 0;
    int firstKey = 0;
    int lastKey = 127;
    int middleKey = 60;
    int referenceKey = 69;
    int referenceKeyLine = 0;   // the line it was read from, for messages
    double referenceHz = 440.0;
    int octaveDegree = 0;
    std::vector<int> degrees;   // the pattern's entries; `unmapped` for "x"

    /// The degree key `key` plays, counted from degree 0 at the middle key and including
    /// the whole patterns it lies away; false when the key stays silent. `patterns` is the
    /// number of whole patterns (0 for a map of size 0).
    bool degreeOf(int key, long long& degree, long long& patterns) const noexcept;
};

/// The most entries a pattern may have.
inline constexpr int maxMapSize = 4096;

/// Reads the text of a .kbm file called `fileName` (used in messages). On success fills
/// `mapping` and returns true; on failure leaves it alone and sets `error`.
bool readKeyboardMapping(std::string_view text, const std::string& fileName, KeyboardMapping& mapping,
                         std::string& error);

}  // namespace cbx
