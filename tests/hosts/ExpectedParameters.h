#pragma once
// The instrument's parameters (the sixteen of the original instrument, then the fine
// tuning, then the registers and touch, then the manuals and keyboard) as every host must list them: in this order, with
// these names, ranges in their own units, defaults and default texts.

#include <array>

namespace hosts {

struct ExpectedParameter {
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;  // in the parameter's own units
    int choices;                           // 0 for a float, 2 for a switch, else the list length
    const char* defaultText;
};

inline constexpr std::array<ExpectedParameter, 31> expectedParameters{{
    {"volume", "Volume", 0.0f, 1.0f, 0.7f, 0, "70 %"},
    {"tone", "Tone", 0.0f, 1.0f, 1.0f, 0, "100 %"},
    {"damper", "Damper", 15.0f, 600.0f, 80.0f, 0, "80 ms"},
    {"coupled", "Board coupling", 0.0f, 1.0f, 1.0f, 2, "On"},
    {"pitch", "Pitch", 0.0f, 6.0f, 1.0f, 7, "A = 415 Hz  (baroque)"},
    {"temperament", "Temperament", 0.0f, 15.0f, 1.0f, 16, "Quarter-comma meantone"},
    {"tonic", "Tonic", 0.0f, 11.0f, 0.0f, 12, "C"},
    {"ambSpace", "Ambient space", 0.0f, 2.0f, 1.0f, 3, "Hall"},
    {"ambMute", "Ambient mute", 0.0f, 1.0f, 0.0f, 2, "Off"},
    {"ambMix", "Ambient mix", 0.0f, 1.0f, 0.12f, 0, "12 %"},
    {"ambDecay", "Ambient decay", 0.5f, 2.0f, 1.0f, 0, "1.00 x"},
    {"ambDamp", "Ambient damping", 0.0f, 1.0f, 0.5f, 0, "50 %"},
    {"convRoom", "Convolution room", 0.0f, 4.0f, 0.0f, 5, "Velmora cathedral nave"},
    {"convMute", "Convolution mute", 0.0f, 1.0f, 0.0f, 2, "Off"},
    {"convMix", "Convolution mix", 0.0f, 1.0f, 0.25f, 0, "25 %"},
    {"convPre", "Convolution pre-delay", 0.0f, 100.0f, 10.0f, 0, "10 ms"},
    {"fineTune", "Fine tune", -50.0f, 50.0f, 0.0f, 0, "0.0 cents"},
    // Registers and touch, after the fine tuning.
    {"release", "Release", 0.0f, 1.0f, 0.0f, 0, "0 %"},
    {"buff", "Buff stop", 0.0f, 1.0f, 0.0f, 2, "Off"},
    {"tunerCorrection", "Tuner's correction", 0.0f, 1.0f, 0.0f, 2, "Off"},
    {"register1", "Register 1", 0.0f, 1.0f, 1.0f, 2, "On"},
    {"register2", "Register 2", 0.0f, 1.0f, 1.0f, 2, "On"},
    {"register3", "Register 3", 0.0f, 1.0f, 1.0f, 2, "On"},
    // Manuals and keyboard, after the registers.
    {"register4", "Register 4", 0.0f, 1.0f, 1.0f, 2, "On"},
    {"upperChannel", "Upper manual channel", 0.0f, 15.0f, 0.0f, 16, "Off"},
    {"coupler", "Coupler", 0.0f, 1.0f, 0.0f, 2, "Off"},
    {"manualKeyswitches", "Manual keyswitches", 0.0f, 1.0f, 0.0f, 2, "Off"},
    {"keyboardShift", "Keyboard shift", -12.0f, 12.0f, 0.0f, 0, "0"},  // whole semitones, a number to the host
    {"bassOctave", "Bass octave", 0.0f, 3.0f, 0.0f, 4, "Chromatic"},
    {"listening", "Listening position", 0.0f, 2.0f, 0.0f, 3, "Mono"},
    {"touch", "Touch", 0.0f, 1.0f, 0.0f, 0, "0 %"},
}};

}  // namespace hosts
