#pragma once
// A loaded tuning file, a scale with an optional keyboard mapping, made into what the
// tuning table needs on the audio thread: a fixed-size table, copied there without
// allocating.
//
// Without a mapping, degree 0 of the scale sits on the tuning centre in the octave of
// middle C (key 60 + tonic), the steps go up and down the keys from there, and A4 keeps
// the pitch standard, as for the built-in temperaments: the table holds the cents of
// every step from -128 to 127, and the tuning table anchors them. With a mapping, the
// mapping's reference key and frequency rule and the tuning centre and pitch standard do
// not apply: the table holds each key's frequency, 0 for a key that stays silent. The
// fine tuning applies on top in both cases.

#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"

#include <array>
#include <string>

namespace cbx {

struct TuningFileTable {
    bool loaded = false;  // false: no tuning file
    bool mapped = false;  // a keyboard mapping came with the scale
    std::array<double, 256> stepCents{};  // without a mapping: step n (-128 .. 127) at [n + 128]
    std::array<double, 128> keyHz{};      // with a mapping: the key's frequency; 0 = silent

    double step(int n) const noexcept { return stepCents[static_cast<std::size_t>(n + 128)]; }
};

/// Makes the table of a scale and, when `mapping` is not null, its mapping (read from
/// the file `mappingFileName`). A mapping's degree (an entry, or the formal octave) may
/// lie at or beyond the scale's size: the scale extends it by whole periods, as Scala
/// does. Fails with a message naming the mapping's file and line when its reference key
/// is silent.
bool makeTuningFileTable(const ScalaScale& scale, const KeyboardMapping* mapping, const std::string& mappingFileName,
                         TuningFileTable& table, std::string& error);

}  // namespace cbx
