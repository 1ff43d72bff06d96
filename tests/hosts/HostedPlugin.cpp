#include "HostedPlugin.h"

#include "AudioChecks.h"
#include "ExpectedParameters.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace hosts {

const char* const lv2Uri = "https://dulvane.invalid/plugins/single";

std::string formatName(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

juce::File bundleFor(Format format)
{
    const char* variable = format == Format::vst3 ? "DULVANE_VST3_BUNDLE" : "DULVANE_LV2_BUNDLE";
    if (const char* path = std::getenv(variable); path != nullptr && *path != '\0')
        return juce::File(juce::String::fromUTF8(path));
    return juce::File(format == Format::vst3 ? DULVANE_VST3_BUNDLE : DULVANE_LV2_BUNDLE);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

HostedPlugin::HostedPlugin(Format which, double rateHz, int samplesPerBlock)
    : sampleRate(rateHz), blockSize(samplesPerBlock)
{
    const auto path = bundleFor(which);
    if (!path.isDirectory()) {
        loadError = "no bundle at " + path.getFullPathName();
        return;
    }

    const auto started = std::chrono::steady_clock::now();
    juce::OwnedArray<juce::PluginDescription> found;
    if (which == Format::vst3) {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(found, path.getFullPathName());
    } else {
        // The LV2 host names plug-ins by URI: it reads the folder that holds the bundle,
        // then finds the instrument by the URI the bundle declares.
        format = std::make_unique<juce::LV2PluginFormat>();
        const juce::FileSearchPath folder(path.getParentDirectory().getFullPathName());
        if (format->searchPathsForPlugins(folder, false).contains(lv2Uri))
            format->findAllTypesForFile(found, lv2Uri);
    }
    if (found.size() != 1) {
        loadError = "the bundle " + path.getFullPathName() + " declares " + juce::String(found.size()) +
                    " plug-ins, expected 1";
        return;
    }
    desc = *found[0];
    instance = format->createInstanceFromDescription(desc, sampleRate, blockSize, loadError);
    loadTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (instance == nullptr && loadError.isEmpty())
        loadError = "the host could not create an instance";
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
        instance->releaseResources();
    instance.reset();
}

std::vector<juce::AudioProcessorParameter*> HostedPlugin::instrumentParameters()
{
    std::vector<juce::AudioProcessorParameter*> result;
    if (format->getName() == "VST3") {
        for (auto* p : instance->getParameters())
            if (p != instance->getBypassParameter() && p->isAutomatable())
                result.push_back(p);
        return result;
    }
    // LV2 identifiers: "sym:" and the control port's symbol, which is the parameter's id.
    const juce::String prefix = "sym:";
    std::vector<juce::AudioProcessorParameter*> unknown;
    for (auto* p : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*>(p);
            hosted != nullptr && hosted->getParameterID().startsWith(prefix))
            unknown.push_back(p);
    for (const auto& want : expectedParameters) {
        for (auto it = unknown.begin(); it != unknown.end(); ++it) {
            auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*>(*it);
            if (hosted->getParameterID() == prefix + want.id) {
                result.push_back(*it);
                unknown.erase(it);
                break;
            }
        }
    }
    result.insert(result.end(), unknown.begin(), unknown.end());
    return result;
}

bool HostedPlugin::prepareAndWaitForStrings(double rateHz, int samplesPerBlock)
{
    sampleRate = rateHz;
    blockSize = samplesPerBlock;
    instance->releaseResources();
    instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);

    // A note played before the strings are built stays silent: play A4 again and again
    // until it sounds. (An LV2 host makes a new instance in every prepareToPlay, so
    // preparing again afterwards would start the wait over.)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const long long probeLength = static_cast<long long>(0.05 * sampleRate) + 1;
    bool sounded = false;
    while (!sounded && std::chrono::steady_clock::now() < deadline) {
        const auto probe = render(probeLength, {{0, juce::MidiMessage::noteOn(1, 69, 0.8f)},
                                                {probeLength - 1, juce::MidiMessage::noteOff(1, 69)}});
        sounded = peak(probe) > 1.0e-4f;
        if (!sounded)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    render(static_cast<long long>(0.25 * sampleRate));  // the damper silences the probe's string
    return sounded;
}

void HostedPlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int channels = std::max(instance->getTotalNumOutputChannels(), instance->getTotalNumInputChannels());
    buffer.setSize(channels, blockSize, false, false, true);
    buffer.clear();
    instance->processBlock(buffer, midi);
}

juce::AudioBuffer<float> HostedPlugin::render(long long numSamples, const std::vector<Event>& events, double* cpuSeconds)
{
    const int channels = std::max(instance->getTotalNumOutputChannels(), instance->getTotalNumInputChannels());
    juce::AudioBuffer<float> out(instance->getTotalNumOutputChannels(), static_cast<int>(numSamples));
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    double cpu = 0.0;
    for (long long at = 0; at < numSamples; at += blockSize) {
        midi.clear();
        for (const auto& e : events)
            if (e.sample >= at && e.sample < at + blockSize)
                midi.addEvent(e.message, static_cast<int>(e.sample - at));
        buffer.clear();
        const double before = threadCpuSeconds();
        instance->processBlock(buffer, midi);
        cpu += threadCpuSeconds() - before;
        const int n = static_cast<int>(std::min<long long>(blockSize, numSamples - at));
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.copyFrom(c, static_cast<int>(at), buffer, c, 0, n);
    }
    if (cpuSeconds != nullptr)
        *cpuSeconds = cpu;
    return out;
}

juce::MemoryBlock HostedPlugin::state()
{
    juce::MemoryBlock block;
    instance->getStateInformation(block);
    return block;
}

void HostedPlugin::restore(const juce::MemoryBlock& saved)
{
    instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
}

}  // namespace hosts
