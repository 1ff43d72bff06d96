#pragma once
// Offline rendering through the instrument's own processor, exactly as a host drives it:
// construction, the instrument and the parameters, prepareToPlay, then processBlock in
// blocks with the notes and pedal as MIDI events at their sample positions. The first
// note is fed only after the string bank has published its first build, so two renders
// of the same options give the same samples. The WAV file is written to a temporary file
// beside the target and renamed over it at the end: a failed render leaves nothing.

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DulvaneSingleProcessor;

namespace render {

struct TimedEvent {
    std::int64_t sample = 0;  // position from the start of the render
    int order = 0;            // at equal positions: offs, pedal up, pedal down, ons
    juce::MidiMessage message;
};

/// The notes and pedal spans as MIDI events in playing order, for a sample rate.
std::vector<TimedEvent> scheduleEvents(const RenderOptions& options, double sampleRate);

/// Sets one parameter from its text. Floats take a number within their range, choices an
/// index or their exact text, bools 0/1, on/off or true/false. Returns false with a message
/// when the identifier is unknown or the value does not fit.
bool applyParameter(DulvaneSingleProcessor& processor, const ParameterSetting& setting, std::string& error);

struct RenderSummary {
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;       // processor CPU time of the render loop
    double peak = 0.0;             // largest absolute output sample
    double stringingSeconds = 0.0; // from start to the first published build
};

/// "12.0 s of audio in 0.84 s CPU (14.3x real time), peak -6.2 dBFS, ..."
std::string formatSummary(const RenderSummary& summary);

/// Renders the options into their output file. `progress`, when set, is called now and
/// then with the fraction done. Returns false with a message on any failure, leaving no
/// output file behind.
bool renderToFile(const RenderOptions& options, RenderSummary& summary, std::string& error,
                  const std::function<void(double)>& progress = {});

}  // namespace render
