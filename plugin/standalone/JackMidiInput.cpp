#include "JackMidiInput.h"

#include <jack/midiport.h>

std::unique_ptr<JackMidiInput> JackMidiInput::open(const juce::String& clientName, juce::String& error)
{
    std::unique_ptr<JackMidiInput> input(new JackMidiInput());
    jack_status_t status{};
    input->client = jack_client_open(clientName.toRawUTF8(), JackNoStartServer, &status);
    if (input->client == nullptr) {
        error = "no JACK server answers (status 0x" + juce::String::toHexString(static_cast<int>(status)) + ")";
        return nullptr;
    }
    input->port = jack_port_register(input->client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
    if (input->port == nullptr) {
        error = "JACK refused the MIDI port";
        jack_client_close(input->client);
        input->client = nullptr;
        return nullptr;
    }
    jack_set_process_callback(input->client, &JackMidiInput::process, input.get());
    jack_on_shutdown(input->client, &JackMidiInput::onShutdown, input.get());
    if (jack_activate(input->client) != 0) {
        error = "JACK did not activate the MIDI client";
        jack_client_close(input->client);
        input->client = nullptr;
        return nullptr;
    }
    liveMidi::attach(input.get());
    return input;
}

JackMidiInput::~JackMidiInput()
{
    liveMidi::detach(this);
    if (client != nullptr) {
        if (!shutDown.load())
            jack_deactivate(client);
        jack_client_close(client);
    }
}

juce::String JackMidiInput::portName() const
{
    return port != nullptr ? juce::String::fromUTF8(jack_port_name(port)) : juce::String();
}

// JACK's real-time thread: every event of the cycle, stamped with its absolute frame.
int JackMidiInput::process(jack_nframes_t frames, void* self) noexcept
{
    auto& input = *static_cast<JackMidiInput*>(self);
    void* buffer = jack_port_get_buffer(input.port, frames);
    if (buffer == nullptr)
        return 0;
    const jack_nframes_t cycleStart = jack_last_frame_time(input.client);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) == 0)
            input.queue.push(cycleStart + event.time, event.buffer, event.size);
    }
    return 0;
}

void JackMidiInput::onShutdown(void* self) noexcept
{
    static_cast<JackMidiInput*>(self)->shutDown.store(true);
}

// The framework's JACK process callback. The server's frame clock, which both clients
// read, tells where this cycle starts; the block plays the events of the cycle before,
// each at its own offset: one period later, exactly.
void JackMidiInput::drainInto(juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (shutDown.load())
        return;
    const jack_nframes_t cycleStart = jack_last_frame_time(client);
    queue.drainInto(midi, numSamples, cycleStart - static_cast<jack_nframes_t>(numSamples));
}
