#pragma once
// The standalone application's JACK MIDI input: a JACK client of its own, named after
// the application, with one MIDI input port ("in"), opened while the application plays
// through JACK. The framework's JACK device has audio ports only, so a keyboard or a
// sequencer patched in the JACK graph reaches the instrument through this port.
//
// The client's process callback (JACK's real-time thread) copies every event with its
// frame into a LiveMidiQueue; the processor drains it at the start of each block, from
// the framework's JACK process callback, and places each event at its own sample
// position (see LiveMidiQueue). Neither side locks or allocates. Opening and closing run
// on the message thread.
//
// The two clients share no connection in the JACK graph, so the server may run them in
// either order within a cycle, or at once on two cores: events of a cycle may reach the
// queue before or after the audio block of that cycle was made. Each block therefore
// plays the events of the cycle before it, at their offsets in that cycle: every event
// sounds exactly one period after it arrived, without jitter, whichever client ran first.

#include "midi/LiveMidiQueue.h"
#include "midi/LiveMidiSource.h"

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include <atomic>
#include <memory>

class JackMidiInput final : public LiveMidiSource {
public:
    /// Opens the client on the running JACK server (never starts one), activates it and
    /// attaches it for the processor to drain. Null, with a reason in `error`, when no
    /// server answers or the port cannot be made.
    static std::unique_ptr<JackMidiInput> open(const juce::String& clientName, juce::String& error);

    /// Detaches (waiting for a block that drains it), then closes the client.
    ~JackMidiInput() override;

    void drainInto(juce::MidiBuffer& midi, int numSamples) noexcept override;

    /// The port's full name in the JACK graph, e.g. "DulvaneSingle MIDI:in".
    juce::String portName() const;
    /// True once the server has shut the client down; the owner closes it then.
    bool serverWentAway() const noexcept { return shutDown.load(); }

private:
    JackMidiInput() = default;
    static int process(jack_nframes_t frames, void* self) noexcept;
    static void onShutdown(void* self) noexcept;

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    LiveMidiQueue queue;
    std::atomic<bool> shutDown{false};

    JUCE_DECLARE_NON_COPYABLE(JackMidiInput)
};
