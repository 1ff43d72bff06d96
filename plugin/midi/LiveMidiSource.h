#pragma once
// MIDI that reaches the standalone application outside the framework's devices (its
// JACK MIDI port). The application attaches one source for the whole process; under the
// standalone wrapper, processBlock drains it at the start of every block, so the events
// take the same road as the devices' MIDI. A process-wide attachment, because the
// wrapper makes a new processor when the user resets it to its default state.
//
// attach and detach run on the message thread; drainInto on the audio thread, where it
// neither locks nor waits: detach waits instead, until no block is draining the source,
// so the source may be destroyed as soon as detach returns.

#include <juce_audio_basics/juce_audio_basics.h>

class LiveMidiSource {
public:
    virtual ~LiveMidiSource() = default;
    /// Audio thread: adds the events due in this block of numSamples to midi.
    virtual void drainInto(juce::MidiBuffer& midi, int numSamples) noexcept = 0;
};

namespace liveMidi {

/// Makes source the one that blocks drain (replacing any other). Message thread.
void attach(LiveMidiSource* source) noexcept;
/// Stops draining source (if it is the attached one); returns once no block uses it.
void detach(LiveMidiSource* source) noexcept;
/// Audio thread: drains the attached source, if any, into midi.
void drainInto(juce::MidiBuffer& midi, int numSamples) noexcept;

}  // namespace liveMidi
