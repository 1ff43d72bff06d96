#include "processor/Parameters.h"

#include "instrument/DecimalText.h"
#include "RoomResponse.h"
#include "tuning/Temperaments.h"
#include "tuning/Tuning.h"
#include "voices/KeyLayout.h"

#include <cmath>
#include <memory>

namespace {

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using TextFunction = juce::String (*)(float, int);

// Whole numbers for the texts, rounded to the nearest with ties to even (the default
// floating-point rounding mode, which std::nearbyint follows).
juce::String roundedText(float value, const char* unit)
{
    return juce::String(static_cast<long long>(std::nearbyint(value))) + unit;
}

void addFloat(Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
              float defaultValue, TextFunction text)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 1}, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction(text)));
}

void addCents(Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
              float defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 1}, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction(centsText).withValueFromStringFunction(
            centsValue)));
}

void addChoice(Layout& layout, const char* id, const char* name, const juce::StringArray& choices,
               int defaultIndex)
{
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, name, choices,
                                                            defaultIndex));
}

void addBool(Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, name, defaultValue));
}

}  // namespace

juce::String percentText(float value, int)
{
    return roundedText(value * 100.0f, " %");
}

juce::String millisecondsText(float value, int)
{
    return roundedText(value, " ms");
}

juce::String factorText(float value, int)
{
    // Never "1,00 x" in a host that runs under a decimal-comma locale.
    return cbx::fixedDecimals(static_cast<double>(value), 2) + " x";
}

juce::String centsText(float value, int)
{
    // One decimal with its sign; a value that rounds to nothing reads "0.0 cents", never "-0.0".
    const double tenths = std::nearbyint(static_cast<double>(value) * 10.0);
    if (tenths == 0.0)
        return "0.0 cents";
    // Written without the locale, like every value text: "+3.5 cents", never "+3,5 cents".
    return juce::String(tenths > 0.0 ? "+" : "") + cbx::fixedDecimals(tenths / 10.0, 1) + " cents";
}

float centsValue(const juce::String& text)
{
    return text.retainCharacters("+-0123456789.").getFloatValue();
}

int upperChannelOf(float raw) noexcept
{
    // Choice 0 is "Off", choice i is channel i + 1.
    const int choice = juce::jlimit(0, 15, roundChoiceIndex(raw));
    return choice == 0 ? 0 : choice + 1;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;
    using Range = juce::NormalisableRange<float>;
    Layout layout;

    addFloat(layout, id::volume, "Volume", Range(0.0f, 1.0f, 0.0f, 1.0f), 0.7f, percentText);
    addFloat(layout, id::tone, "Tone", Range(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, percentText);
    addFloat(layout, id::damper, "Damper", Range(15.0f, 600.0f, 1.0f, 0.4f), 80.0f, millisecondsText);
    addBool(layout, id::coupled, "Board coupling", true);
    addChoice(layout, id::pitch, "Pitch",
              {"A = 392 Hz  (French)", "A = 415 Hz  (baroque)", "A = 440 Hz  (modern)",
               "A = 466 Hz  (Chorton)", "A = 430 Hz  (classical)", "A = 435 Hz  (diapason normal)",
               "A = 442 Hz  (modern orchestra)"},
              1);
    juce::StringArray temperamentNames;
    for (const auto& temperament : temperaments::all())
        temperamentNames.add(temperament.name);
    temperamentNames.add(temperaments::tuningFileName);  // always last: the loaded tuning file
    addChoice(layout, id::temperament, "Temperament", temperamentNames, 1);
    addChoice(layout, id::tonic, "Tonic", {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"}, 0);
    addChoice(layout, id::ambSpace, "Ambient space", {"Chamber", "Hall", "Cathedral"}, 1);
    addBool(layout, id::ambMute, "Ambient mute", false);
    addFloat(layout, id::ambMix, "Ambient mix", Range(0.0f, 1.0f, 0.0f, 1.0f), 0.12f, percentText);
    addFloat(layout, id::ambDecay, "Ambient decay", Range(0.5f, 2.0f, 0.01f, 0.7f), 1.0f, factorText);
    addFloat(layout, id::ambDamp, "Ambient damping", Range(0.0f, 1.0f, 0.0f, 1.0f), 0.5f, percentText);
    juce::StringArray rooms;
    for (const auto& room : generatedRooms)
        rooms.add(room.name);
    rooms.add("Impulse response file");  // always last: the user's own file
    addChoice(layout, id::convRoom, "Convolution room", rooms, 0);
    addBool(layout, id::convMute, "Convolution mute", false);
    addFloat(layout, id::convMix, "Convolution mix", Range(0.0f, 1.0f, 0.0f, 1.0f), 0.25f, percentText);
    addFloat(layout, id::convPre, "Convolution pre-delay", Range(0.0f, 100.0f, 0.5f, 1.0f), 10.0f,
             millisecondsText);
    addCents(layout, id::fineTune, "Fine tune",
             Range(static_cast<float>(-fineTuneLimitCents), static_cast<float>(fineTuneLimitCents), 0.0f, 1.0f), 0.0f);

    // Registers and touch: each at its default leaves the instrument's sound as it was.
    addFloat(layout, id::release, "Release", Range(0.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentText);
    addBool(layout, id::buff, "Buff stop", false);
    addBool(layout, id::tunerCorrection, "Tuner's correction", false);
    // A key plucks a string in every choir whose register is on; an instrument of one
    // choir heeds only the first.
    addBool(layout, id::register1, "Register 1", true);
    addBool(layout, id::register2, "Register 2", true);
    addBool(layout, id::register3, "Register 3", true);

    // Manuals and keyboard: at their defaults one keyboard plays every register that is on,
    // key for string, as before.
    addBool(layout, id::register4, "Register 4", true);
    juce::StringArray channels{"Off"};
    for (int channel = 2; channel <= 16; ++channel)
        channels.add("Channel " + juce::String(channel));
    addChoice(layout, id::upperChannel, "Upper manual channel", channels, 0);
    addBool(layout, id::coupler, "Coupler", false);
    addBool(layout, id::manualKeyswitches, "Manual keyswitches", false);
    layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID{id::keyboardShift, 1}, "Keyboard shift",
                                                         -keyLayout::maxShift, keyLayout::maxShift, 0));
    addChoice(layout, id::bassOctave, "Bass octave", {"Chromatic", "C/E short octave", "G/B short octave", "Broken octave"}, 0);

    // Heard and touched: "Mono" and a touch of 0 are the instrument's sound as it was.
    addChoice(layout, id::listening, "Listening position", {"Mono", "Player", "Audience"}, 0);
    addFloat(layout, id::touch, "Touch", Range(0.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentText);
    return layout;
}
