#pragma once
// A keyboard mapping in the Scala format (.kbm): which scale degree each MIDI key plays
// and which key sounds at which frequency. After "!" comment lines, in this order:
//   map size (0: every key plays the next degree, no pattern), first and last key to
//   tune, middle key (where degree 0 of the pattern sits), reference key, its frequency
//   in Hz, the degree that is the pattern's formal octave, then one line per entry of the
//   pattern: a degree, or "x" for a key that stays silent.
// A pattern may list fewer entries than its size: the rest are silent. Keys outside the
// first .. last range stay silent too.
//
// The reader checks the file on its own; whether its degrees exist in a scale is checked
// when both meet (TuningFile.h), with the line of the entry that refers to a missing one.

#include <string>
#include <string_view>
#include <vector>

namespace cbx {

struct KeyboardMapping {
    static constexpr int unmapped = -1;

    int mapSize = 0;
    int firstKey = 0;
    int lastKey = 127;
    int middleKey = 60;
    int referenceKey = 69;
    int referenceKeyLine = 0;   // the line it was read from, for messages
    double referenceHz = 440.0;
    int octaveDegree = 0;
    int octaveDegreeLine = 0;   // the line it was read from, for messages
    std::vector<int> degrees;   // the pattern's entries; `unmapped` for "x"
    std::vector<int> lines;     // the line of each entry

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
