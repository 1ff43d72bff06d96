#pragma once
// The texts the editor keeps current on its 4 Hz timer: the instrument status line
// painted under the keyboard, and the song time of the player row.
//
// Choice indices are the parameters' raw values rounded to the nearest integer
// (halves away from zero) and clamped: pitch 0..3 is A = 392, 415, 440, 466 Hz;
// temperament 0..2 is "Equal", "Quarter-comma meantone", "Pythagorean"; tonic 0..11 is
// the pitch class above C.

#include <juce_core/juce_core.h>

namespace velmora {

struct InstrumentStatus {
    bool building = false;       // a string set is being made
    juce::String name;           // the instrument's name
    int builtCount = 0;          // keys in the latest build
    float pitch = 1.0f;          // raw parameter values
    float temperament = 1.0f;
    float tonic = 0.0f;
    juce::String sourcePath;     // file of the instrument; empty for the built-in one
};

// "Stringing the instrument..." while building, else for example
// "Dulvane single  -  58 keys  -  A = 415 Hz  -  Quarter-comma meantone on C".
juce::String makeStatusLine(const InstrumentStatus& status);

// Whole seconds as minutes:seconds, minutes unpadded: 75.9 -> "1:15", 3725 -> "62:05".
juce::String formatPlayTime(double seconds);

}  // namespace velmora
