// A DAW's bounce: the host renders offline (non-real-time), each time from a freshly
// loaded plug-in. Two bounces of the same passage must give the same bytes, whether
// the host calls block after block or pauses between calls, and the chord on the very
// first sample must sound: offline, the plug-in finishes its strings and its room before
// it renders the block that needs them. A room chosen mid-passage by automation comes in
// at the block that asked for it.

#include "AudioChecks.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace hosts {
namespace {

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 160;  // about 1.7 s

juce::AudioProcessorParameter* parameterNamed(HostedPlugin& host, const char* name)
{
    for (auto* p : host.instrumentParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

/// One bounce from a fresh instance; pauseMs between the host's first calls.
juce::AudioBuffer<float> bounce(Format format, int pauseMs)
{
    HostedPlugin host(format, rate, blockSize);
    EXPECT_TRUE(host.ok()) << host.error();
    if (!host.ok())
        return {};
    auto* room = parameterNamed(host, "Convolution room");
    auto* mix = parameterNamed(host, "Convolution mix");
    EXPECT_TRUE(room != nullptr && mix != nullptr);
    if (room == nullptr || mix == nullptr)
        return {};

    auto& plugin = host.plugin();
    plugin.setNonRealtime(true);
    plugin.releaseResources();
    plugin.setRateAndBufferSizeDetails(rate, blockSize);
    plugin.prepareToPlay(rate, blockSize);
    // Set once prepared: the framework's LV2 host makes a new instance in prepareToPlay
    // and gives it the control ports' values as they were at the last block.
    room->setValue(0.25f);  // "Beguinage chapel"
    mix->setValue(0.5f);

    juce::AudioBuffer<float> out(2, blocks * blockSize);
    juce::AudioBuffer<float> buffer;
    for (int b = 0; b < blocks; ++b) {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int key : {48, 60, 64, 67})
                midi.addEvent(juce::MidiMessage::noteOn(1, key, 0.8f), 0);
        if (b == 40)
            for (int key : {48, 60, 64, 67})
                midi.addEvent(juce::MidiMessage::noteOff(1, key), 100);
        if (b == 60)
            midi.addEvent(juce::MidiMessage::noteOn(1, 72, 0.8f), 17);
        if (b == 80)
            room->setValue(0.75f);  // "Panelled chamber"
        host.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, b * blockSize, buffer, c, 0, blockSize);
        if (b < 60 && pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return out;
}

bool sameBytes(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}

}  // namespace

class PluginOffline : public ::testing::TestWithParam<Format> {};

TEST_P(PluginOffline, TwoBouncesFromFreshInstancesGiveTheSameBytes)
{
    const auto first = bounce(GetParam(), 0);
    const auto second = bounce(GetParam(), 3);
    ASSERT_EQ(first.getNumSamples(), blocks * blockSize);
    EXPECT_EQ(firstUnhealthySample(first), "");
    EXPECT_GT(rms(first, 0, blockSize), 0.01);  // the chord on the first sample
    EXPECT_TRUE(sameBytes(first, second));
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginOffline, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return formatName(test.param); });

}  // namespace hosts
