// Offline (the host's non-real-time mode, as in a DAW's bounce) the output depends on
// nothing but what the host asked for: two renders from fresh processors are the same to
// the bit however the host paces its calls and whenever its message thread gets round
// to the room. A chord on the very first sample sounds (the first block waits for the
// strings), a room chosen mid-render comes in at the block it was chosen for, and the
// room the state asks for plays from the start.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 200;  // about 2.1 s

struct Pace {
    const char* name;
    int pauseMs;              // between the host's calls, for the first blocks
    int messageThreadBlock;   // the block after which the message thread serves the updates
};

juce::AudioBuffer<float> bounce(const Pace& pace)
{
    auto p = std::make_unique<DulvaneSingleProcessor>();
    harness::setParameter(*p, "convRoom", 1.0f);
    harness::setParameter(*p, "convMix", 0.5f);
    p->setNonRealtime(true);
    p->setRateAndBufferSizeDetails(rate, blockSize);
    p->prepareToPlay(rate, blockSize);

    juce::AudioBuffer<float> out(2, blocks * blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < blocks; ++b) {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int key : {48, 60, 64, 67})
                midi.addEvent(harness::on(key), 0);
        if (b == 40)
            for (int key : {48, 60, 64, 67})
                midi.addEvent(harness::off(key), 100);
        if (b == 60)
            midi.addEvent(harness::on(72), 17);
        if (b == 80)  // automation, as a host sends it from its rendering thread
            harness::setParameter(*p, "convRoom", 3.0f);
        p->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, b * blockSize, buffer, c, 0, blockSize);
        if (b == pace.messageThreadBlock)
            p->handleUpdateNowIfNeeded();
        if (b < 60 && pace.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pace.pauseMs));
    }
    EXPECT_EQ(p->loadedRoom, 3) << pace.name;
    return out;
}

bool sameBytes(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}

}  // namespace

TEST(OfflineRender, FreshProcessorsBounceTheSameBytesAtAnyPace)
{
    const std::vector<Pace> paces{{"a host that calls as fast as it can", 0, blocks},
                                  {"a host that pauses, with a prompt message thread", 3, 2},
                                  {"a host that pauses, with a late message thread", 2, 120}};
    const auto first = bounce(paces[0]);
    EXPECT_GT(harness::rms(first, 0, 0, blockSize), 0.01);  // the chord on the first sample
    for (size_t i = 1; i < paces.size(); ++i)
        EXPECT_TRUE(sameBytes(first, bounce(paces[i]))) << paces[i].name;
}

// In real time nothing waits: a chord on the first sample after preparing finds no
// strings yet.
TEST(OfflineRender, InRealTimeTheFirstBlockDoesNotWait)
{
    harness::Host host(rate, blockSize);
    host.prepare(false);
    const auto audio = host.render(blockSize, {{0, harness::on(60)}});
    EXPECT_EQ(audio.getMagnitude(0, blockSize), 0.0f);
}
