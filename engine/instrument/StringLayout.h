#pragma once
// The scale of the instrument: how one key's string is laid out from the rules of an
// instrument (length, gauge, wire, bridge point, plectrum, pluck point) and its per-key
// overrides. Lengths and diameters in metres, frequency in Hz, positions as fractions.

#include "instrument/Instrument.h"

#include <string>

namespace cbx {

struct StringDesign {
    double designFrequency = 0.0;  // a4Hz x 2^((key - 69) / 12) x pitchFactor: equal temperament at design pitch
    double pitchFactor = 1.0;      // the choir's pitch against the key's: 2 for a 4', times its cents offset
    double lengthM = 0.0;          // speaking length
    int stringMaterial = 1;        // row of stringMaterials()
    double diameterM = 0.0;
    double bridgeX = 0.0;  // bridge contact as a fraction of the board's length
    double bridgeY = 0.0;  // ... and of its width
    int plectrumMaterial = 0;  // row of plectrumMaterials()
    double hardness = 0.5;
    int attackType = 0;           // row of attackTypes()
    double pluckPosition = 0.0;  // plucking point as a fraction of the speaking length
};

/// The wire that the zones give a key: the zone with the highest start at or below the
/// key (the later of equal starts); the first zone when none starts at or below it.
std::string zoneMaterial(const StringRules& rules, int key);

/// The design of one MIDI key's string. Any key is accepted; nothing fails.
StringDesign designString(const Instrument& instrument, int key);

/// The design of one MIDI key's string in choir `choir` (0 .. choirCount - 1; the first
/// choir of an instrument without choirs is the instrument's own strings).
StringDesign designString(const Instrument& instrument, int choir, int key);

/// The keys that have a string in choir `choir`: the keyboard's compass, limited by the
/// choir's own. `first > last` when none.
struct KeyRange {
    int first = 0;
    int last = -1;
};
KeyRange choirCompass(const Instrument& instrument, int choir);

}  // namespace cbx
