#pragma once
// The instrument as a plug-in host sees it: the built VST3 or LV2 bundle loaded through
// the framework's hosting, prepared at a rate and block size, and played with MIDI
// events at absolute sample positions. Times in seconds, rates in Hz, audio in blocks of
// the size the host prepared.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace hosts {

enum class Format { vst3, lv2 };

std::string formatName(Format format);

/// The instrument's LV2 URI: its name in every LV2 host.
extern const char* const lv2Uri;

/// The bundle under test: $DULVANE_VST3_BUNDLE / $DULVANE_LV2_BUNDLE when set, else the
/// bundle this build made.
juce::File bundleFor(Format format);

struct Event {
    long long sample;  // from the start of the rendered stretch
    juce::MidiMessage message;
};

class HostedPlugin {
public:
    /// Loads the bundle and creates one instance; ok() tells whether it worked and
    /// error() why not. loadSeconds is the wall time from the bundle to the instance.
    HostedPlugin(Format format, double sampleRate, int blockSize);
    ~HostedPlugin();

    bool ok() const { return instance != nullptr; }
    const juce::String& error() const { return loadError; }
    double loadSeconds() const { return loadTime; }
    const juce::PluginDescription& description() const { return desc; }
    juce::AudioPluginInstance& plugin() { return *instance; }

    /// The instrument's own parameters, without what the wrapper or host adds (a bypass
    /// switch; the VST3 wrapper's MIDI controller mappings, which cannot be automated).
    /// Both keep the instrument's order (the LV2's control ports are numbered in it); the
    /// LV2's are matched by their port symbols, the instrument's identifiers, followed by
    /// any port the instrument does not know.
    std::vector<juce::AudioProcessorParameter*> instrumentParameters();

    /// (Re)prepares at this rate and block size, then waits until the instrument is
    /// strung: a short probe note sounds, and is damped again on return (the reverbs may
    /// still carry its tail). False when nothing sounded within the time limit.
    bool prepareAndWaitForStrings(double sampleRate, int blockSize);

    /// Renders numSamples in blocks of the prepared size; events land in the block that
    /// holds their position. cpuSeconds, when given, receives the calling thread's CPU
    /// time spent inside the plug-in's process calls.
    juce::AudioBuffer<float> render(long long numSamples, const std::vector<Event>& events = {},
                                    double* cpuSeconds = nullptr);

    /// Processes one block of the prepared size into buffer (resized to it) with midi.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    juce::MemoryBlock state();
    void restore(const juce::MemoryBlock& state);

    double rate() const { return sampleRate; }
    int block() const { return blockSize; }

private:
    std::unique_ptr<juce::AudioPluginFormat> format;  // outlives the instance it made
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription desc;
    juce::String loadError;
    double loadTime = 0.0;
    double sampleRate;
    int blockSize;
};

/// The CPU time the calling thread has used so far, in seconds.
double threadCpuSeconds();

}  // namespace hosts
