#pragma once
// Each of the processor's parameters as an LV2 control input port: its symbol (the
// parameter's identifier), name, range and default in the parameter's own units, and
// how a host should show it: a switch as a toggle, a choice as an enumeration of its
// labels at 0, 1, 2 ..., a whole-number parameter as an integer, anything else as a
// continuous value. Read from the processor's parameter objects, so the bundle's
// description and the running plug-in cannot disagree. Message thread (or the build's
// description generator); nothing here runs on the audio thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace lv2plugin {

struct ControlPort {
    enum class Kind { continuous, toggle, integer, choice };

    juce::String symbol, name;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    Kind kind = Kind::continuous;
    juce::StringArray labels;  // a choice's, in order of value
};

/// The processor's parameters as ports, in the processor's order. A parameter that is not
/// a ranged parameter (none of the instrument's) gets a plain 0 .. 1 port.
std::vector<ControlPort> controlPortsOf(const juce::AudioProcessor& processor);

/// Whether `symbol` is one LV2 accepts (a letter or '_' first, then letters, digits, '_').
bool isValidSymbol(const juce::String& symbol);

}  // namespace lv2plugin
