#pragma once
// The physics of one key's string: tension, stress and inharmonicity of the wire, the
// pluck (contact time, force, deflection), then partial by partial, for both planes of
// vibration, the initial amplitude, frequency, decay with and without the board,
// coupling gains and direct radiation. It never fails; it only collects warnings.

#include "instrument/StringLayout.h"
#include "strings/Soundboard.h"
#include "voices/VoiceData.h"

namespace cbx {

VoiceData analyseString(const StringDesign& design, const Soundboard& board, double sampleRate);

}  // namespace cbx
