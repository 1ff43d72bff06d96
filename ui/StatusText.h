#pragma once
// The texts the editor keeps current on its 4 Hz timer: the instrument status line
// painted under the keyboard, and the song time of the player row.
//
// Choice indices are the parameters' raw values rounded to the nearest integer
// (halves away from zero) and clamped: pitch to the pitch standards (Tuning.h),
// temperament to the temperaments and the tuning file after them (Temperaments.h), tonic
// 0..11 to the pitch class above C.

#include <juce_core/juce_core.h>

namespace velmora {

struct InstrumentStatus {
    bool noAudioDevice = false;  // the application has no audio device open, so nothing plays
    bool building = false;       // a string set is being made
    juce::String name;           // the instrument's name
    int builtCount = 0;          // keys in the latest build
    float pitch = 1.0f;          // raw parameter values
    float temperament = 1.0f;
    float tonic = 0.0f;
    float fineTune = 0.0f;       // cents
    juce::String tuningFileName; // the loaded tuning file's name(s); empty: none
    bool tuningFileMapped = false;  // it comes with a keyboard mapping (which fixes the pitch)
    juce::String sourcePath;     // file of the instrument; empty for the built-in one
};

// "No audio device: choose one under Options" while the application has no device (it
// strings the instrument as soon as one opens), "Stringing the instrument..." while
// building, else for example
// "Dulvane single  -  58 keys  -  A = 415 Hz  -  Quarter-comma meantone on C", with
// "  +3.5 cents" after it when the fine tuning is not 0. With the tuning-file choice the
// file's name stands for the temperament: "A = 415 Hz  -  young.scl on C", or with a
// keyboard mapping "young.scl + concert.kbm" alone.
juce::String makeStatusLine(const InstrumentStatus& status);

// Whole seconds as minutes:seconds, minutes unpadded: 75.9 -> "1:15", 3725 -> "62:05".
juce::String formatPlayTime(double seconds);

}  // namespace velmora
