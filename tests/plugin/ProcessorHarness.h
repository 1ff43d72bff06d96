#pragma once
// A host in miniature for the processor tests: prepares a processor, waits for its first
// string build, and renders a stretch of samples in host blocks with MIDI events placed
// at absolute sample positions.

#include "processor/DulvaneSingleProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace harness {

struct Event {
    long long sample;  // from the start of the rendered stretch
    juce::MidiMessage message;
};

inline juce::MidiMessage on(int key, int channel = 1, int velocity = 100)
{
    return juce::MidiMessage::noteOn(channel, key, static_cast<juce::uint8>(velocity));
}

inline juce::MidiMessage off(int key, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, key);
}

inline juce::MidiMessage pedal(int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, 64, value);
}

/// Waits (up to a minute) until the bank has published a build and has nothing pending.
inline bool waitForBuild(StringBank& bank)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bank.latest.load() == nullptr || bank.building.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// A processor made as the standalone application makes it (the MIDI file player runs
/// only there).
inline std::unique_ptr<DulvaneSingleProcessor> makeStandaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<DulvaneSingleProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

inline void setParameter(DulvaneSingleProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

class Host {
public:
    explicit Host(double sampleRate = 48000.0, int blockSize = 512, int channels = 2)
        : rate(sampleRate), block(blockSize), numChannels(channels), processor(std::make_unique<DulvaneSingleProcessor>())
    {
        if (channels == 1) {
            DulvaneSingleProcessor::BusesLayout layout;
            layout.outputBuses.add(juce::AudioChannelSet::mono());
            processor->setBusesLayout(layout);
        }
    }

    void prepare(bool waitForStrings = true)
    {
        processor->setRateAndBufferSizeDetails(rate, block);
        processor->prepareToPlay(rate, block);
        if (waitForStrings) {
            EXPECT_TRUE(waitForBuild(processor->bank));
        }
    }

    /// Renders numSamples in blocks of the host's size; the events land in the block that
    /// holds their position.
    juce::AudioBuffer<float> render(long long numSamples, const std::vector<Event>& events = {})
    {
        juce::AudioBuffer<float> out(numChannels, static_cast<int>(numSamples));
        juce::AudioBuffer<float> buffer(numChannels, block);
        juce::MidiBuffer midi;
        for (long long at = 0; at < numSamples;) {
            const int n = static_cast<int>(std::min<long long>(block, numSamples - at));
            buffer.setSize(numChannels, n, false, false, true);
            midi.clear();
            for (const auto& e : events)
                if (e.sample >= at && e.sample < at + n)
                    midi.addEvent(e.message, static_cast<int>(e.sample - at));
            processor->processBlock(buffer, midi);
            for (int c = 0; c < numChannels; ++c)
                out.copyFrom(c, static_cast<int>(at), buffer, c, 0, n);
            at += n;
        }
        return out;
    }

    double rate;
    int block;
    int numChannels;
    std::unique_ptr<DulvaneSingleProcessor> processor;
};

inline double rms(const juce::AudioBuffer<float>& b, int channel, int from, int count)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += static_cast<double>(b.getSample(channel, i)) * b.getSample(channel, i);
    return std::sqrt(sum / count);
}

inline float maxDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < std::min(a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}

}  // namespace harness
