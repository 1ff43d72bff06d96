#pragma once
// One instance of the LV2 plug-in: the instrument's processor, created as every format of
// the instrument creates it, behind LV2's ports and state.
//
// Threads, in LV2's terms: run() is the audio thread and never allocates, locks or waits;
// construction, state save and restore are the host's instantiation thread; the hand-over
// of port changes to the processor's listeners runs on the framework's message thread (its
// own thread, or the host's user-interface thread while the editor is open).
//
// A control port's value reaches the processor in the block it changes in: run() stores it
// into the parameter and into the value the render loop reads, both atomics. The
// parameter's listeners (the editor, the processor's own room loader) may lock, allocate
// or post messages, so they hear of the change afterwards, on the message thread.
// A port counts as changed when it differs from what run() last saw, starting from the
// parameter's default: a restored state is not overwritten by ports a host left at their
// defaults (a session saved before the plug-in had ports).

#include "lv2/MessageLoop.h"
#include "processor/DulvaneSingleProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace lv2plugin {

class Instance : private juce::Timer {
public:
    /// The instance, or nullptr (with the reason on stderr) when the host offers no urid:map.
    static std::unique_ptr<Instance> create(double sampleRate, const LV2_Feature* const* features);
    ~Instance() override;

    void connect(uint32_t port, void* data) noexcept;
    void run(uint32_t frames) noexcept;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);

    DulvaneSingleProcessor& processor() noexcept { return *instrument; }

    /// The control port of the processor's parameter at `index`.
    static uint32_t portOfParameter(int index) noexcept;

    /// The value the host's control port of the parameter at `index` last had in run()
    /// (its default before the first change). Any thread.
    float portValue(int index) const noexcept
    {
        return controls[static_cast<size_t>(index)].seen.load(std::memory_order_relaxed);
    }

    /// True while port changes are being told to the parameters' listeners: the editor's
    /// window does not send those back to the host.
    bool isPublishingPortChanges() const noexcept { return publishing; }

private:
    /// Tells the parameters' listeners of the port changes run() took up since the last
    /// call. Message thread (a timer calls it).
    void publishPortChanges();

    Instance(double sampleRate, const LV2_URID_Map& map, int maxBlock);
    void timerCallback() override { publishPortChanges(); }
    void takeControlValues() noexcept;
    void collectMidi(uint32_t start, uint32_t length, uint32_t frames) noexcept;
    LV2_URID urid(const char* uri) const { return map.map(map.handle, uri); }

    struct Control {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* rendered = nullptr;  // the value the render loop reads
        const float* port = nullptr;
        float minimum = 0.0f, maximum = 1.0f;
        float lastSeen = 0.0f;  // audio thread only
        std::atomic<float> seen{0.0f};  // the same, for other threads
        std::atomic<bool> changed{false};
    };

    // The framework's message loop runs on a thread of its own while no editor is open;
    // the processor's loaders and timers need it. Built before the processor, gone after it.
    juce::ScopedJuceInitialiser_GUI framework;
    MessageThreadUse messageThread;
    std::unique_ptr<DulvaneSingleProcessor> instrument;

    LV2_URID_Map map;
    struct Urids {
        LV2_URID sequence, midiEvent, string, path, settings, legacyState;
    } uris{};
    std::map<juce::String, LV2_URID> pathKeyUrids;

    std::vector<Control> controls;
    std::atomic<bool> anyChanged{false};
    bool publishing = false;

    const LV2_Atom_Sequence* midiIn = nullptr;
    float* outputs[2] = {nullptr, nullptr};
    const float* freeWheeling = nullptr;

    int maxBlock;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    size_t midiBytes = 0;  // taken of `midiCapacity` in the present block
};

}  // namespace lv2plugin
