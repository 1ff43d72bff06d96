// The host automates every parameter and restores saved states from its own thread while
// the audio thread plays, as a DAW does during playback. The output must stay healthy and
// free of glitches, and the instrument must still play afterwards.
//
// What a glitch is: the automation itself moves the sound a great deal (the volume is
// applied per block, the reverbs at full mix drive the limiter), so the measure of normal
// is the same passage under the very same automation and restores, made one after the
// other on one thread. A glitch is a jump between neighbouring samples of the concurrent
// run larger than 1.5 times (plus 0.02) the largest jump of that serial run: a click, a
// burst or a reset beyond anything the instrument's normal output does. (Which block a
// restored value first reaches differs between the two runs, so they are not compared
// sample by sample.)

#include "AudioChecks.h"
#include "ExpectedParameters.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

namespace hosts {
namespace {

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double seconds = 6.0;
constexpr long long restoreEvery = 40;  // blocks

/// Arpeggios over the middle of the compass, a note every 80 ms held for 150 ms, the
/// pedal down for half a second in every two.
std::vector<Event> passage()
{
    std::vector<Event> events;
    const auto at = [](double t) { return static_cast<long long>(t * rate); };
    int i = 0;
    for (double t = 0.0; t < seconds - 0.5; t += 0.08, ++i) {
        const int key = 43 + (i * 5) % 37;
        events.push_back({at(t), juce::MidiMessage::noteOn(1, key, 0.5f + 0.25f * static_cast<float>(i % 3))});
        events.push_back({at(t + 0.15), juce::MidiMessage::noteOff(1, key)});
    }
    for (double t = 0.0; t < seconds; t += 2.0) {
        events.push_back({at(t + 1.0), juce::MidiMessage::controllerEvent(1, 64, 127)});
        events.push_back({at(t + 1.5), juce::MidiMessage::controllerEvent(1, 64, 0)});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.sample < b.sample; });
    return events;
}

/// Each parameter runs through its whole range and back every 16 blocks, each starting
/// at a different point.
float sweep(long long index, size_t parameterIndex)
{
    const long long phase = (index + 3 * static_cast<long long>(parameterIndex)) % 16;
    return static_cast<float>(phase < 8 ? phase : 16 - phase) / 8.0f;
}

/// The host's side. Before each block every parameter gets its next value; while the block
/// renders the host writes them all again (the same values: what the block gets must not
/// depend on who wins the race) and, every 40th block, restores a saved state, which then
/// plays for the whole next block before the sweep resumes.
struct Automation {
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<juce::MemoryBlock> states;  // restored in turn
    int restores = 0;
    long long restoredAt = -1;

    void write(long long index)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            parameters[i]->setValue(sweep(index, i));
    }

    void beforeBlock(long long index)
    {
        if (restoredAt != index - 1)
            write(index);
    }

    void whileBlockRenders(HostedPlugin& host, long long index)
    {
        write(index);
        if (index % restoreEvery == restoreEvery / 2) {
            host.restore(states[static_cast<size_t>(restores++) % states.size()]);
            restoredAt = index;
        }
        if (index % 8 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
};

/// Renders the passage under the automation. Concurrent: the audio thread renders while
/// the calling (message) thread automates, block by block in step. Serial: the calling
/// thread does both, the automation between blocks. False when a call stalled.
bool play(HostedPlugin& host, Automation& automation, const std::vector<Event>& events, bool concurrent,
          juce::AudioBuffer<float>& out)
{
    const long long length = static_cast<long long>(seconds * rate);
    const long long blocks = (length + block - 1) / block;
    out.setSize(host.plugin().getTotalNumOutputChannels(), static_cast<int>(length));
    automation.restores = 0;
    automation.restoredAt = -1;

    const auto renderBlock = [&](long long index, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
        const long long at = index * block;
        midi.clear();
        for (const auto& e : events)
            if (e.sample >= at && e.sample < at + block)
                midi.addEvent(e.message, static_cast<int>(e.sample - at));
        host.processBlock(buffer, midi);
        const int n = static_cast<int>(std::min<long long>(block, length - at));
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.copyFrom(c, static_cast<int>(at), buffer, c, 0, n);
    };

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    if (!concurrent) {
        for (long long index = 0; index < blocks; ++index) {
            automation.beforeBlock(index);
            renderBlock(index, buffer, midi);
            automation.whileBlockRenders(host, index);
        }
        return true;
    }

    std::atomic<long long> released{-1}, done{0};
    std::atomic<bool> stalled{false};
    const auto waitFor = [&stalled](const std::atomic<long long>& value, long long wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (value.load() < wanted) {
            if (stalled.load() || std::chrono::steady_clock::now() > deadline) {
                stalled.store(true);
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    };
    std::thread audio([&] {
        juce::AudioBuffer<float> audioBuffer;
        juce::MidiBuffer audioMidi;
        for (long long index = 0; index < blocks && waitFor(released, index); ++index) {
            renderBlock(index, audioBuffer, audioMidi);
            done.store(index + 1);
        }
    });
    for (long long index = 0; index < blocks && !stalled.load(); ++index) {
        automation.beforeBlock(index);
        released.store(index);
        automation.whileBlockRenders(host, index);
        waitFor(done, index + 1);
    }
    audio.join();
    return !stalled.load();
}

class PluginUnderLoad : public ::testing::TestWithParam<Format> {};

TEST_P(PluginUnderLoad, AutomationAndStateRestoresWhileAudioRunsStayClean)
{
    HostedPlugin host(GetParam(), rate, block);
    ASSERT_TRUE(host.ok()) << host.error();
    ASSERT_TRUE(host.prepareAndWaitForStrings(rate, block));

    // Three states to restore: the defaults, every parameter at its top, at its bottom.
    Automation automation;
    automation.parameters = host.instrumentParameters();
    ASSERT_EQ(automation.parameters.size(), hosts::expectedParameters.size());
    const auto defaults = host.state();
    automation.states.push_back(defaults);
    for (float end : {1.0f, 0.0f}) {
        for (auto* p : automation.parameters)
            p->setValue(end);
        host.render(4 * block);
        automation.states.push_back(host.state());
    }

    const auto events = passage();
    juce::AudioBuffer<float> serial, concurrent;
    for (auto* out : {&serial, &concurrent}) {
        // The host's own copy of each value back at its default too: a host that makes a
        // new instance when it prepares hands that copy over, and a random register value
        // left from the automation would leave the probe note unplucked.
        for (auto* p : automation.parameters)
            p->setValue(p->getDefaultValue());
        host.restore(defaults);
        ASSERT_TRUE(host.prepareAndWaitForStrings(rate, block));
        ASSERT_TRUE(play(host, automation, events, out == &concurrent, *out))
            << "a process or restore call took longer than 10 s";
    }
    std::cout << "[ automate ] " << serial.getNumSamples() / block << " blocks, every parameter written before and "
              << "while each, " << automation.restores << " states restored while playing\n";

    EXPECT_EQ(firstUnhealthySample(serial), "");
    EXPECT_EQ(firstUnhealthySample(concurrent), "");
    EXPECT_GT(peak(concurrent), 0.01f);

    // Glitches: no jump of the concurrent run above what the serial run ever reaches.
    const auto normal = largestJump(serial);
    const auto worst = largestJump(concurrent);
    const float bound = 1.5f * normal.size + 0.02f;
    std::cout << "[ glitch   ] largest jump " << worst.size << " at " << static_cast<double>(worst.sample) / rate
              << " s; serial run " << normal.size << "; bound " << bound << "\n";
    EXPECT_LE(worst.size, bound) << "glitch at " << static_cast<double>(worst.sample) / rate << " s, channel "
                                 << worst.channel;

    // Afterwards the instrument plays as before.
    host.restore(defaults);
    ASSERT_TRUE(host.prepareAndWaitForStrings(rate, block));
    const auto after = host.render(static_cast<long long>(0.5 * rate), {{0, juce::MidiMessage::noteOn(1, 60, 0.8f)}});
    EXPECT_EQ(firstUnhealthySample(after), "");
    EXPECT_GT(rms(after, 0, static_cast<int>(0.3 * rate)), 0.005);
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginUnderLoad, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return formatName(test.param); });

}  // namespace
}  // namespace hosts
