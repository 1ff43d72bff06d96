// The instrument played through the host at the rates and block sizes hosts use: every
// sample healthy, the notes audible, and the cost per second of audio reported.

#include "AudioChecks.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <tuple>

namespace hosts {
namespace {

/// A chord, the pedal, the compass's two ends and a staccato run: 1.5 s of playing.
std::vector<Event> passage(double rate)
{
    const auto at = [rate](double seconds) { return static_cast<long long>(seconds * rate); };
    std::vector<Event> events;
    for (int key : {48, 60, 64, 67})
        events.push_back({at(0.0), juce::MidiMessage::noteOn(1, key, 0.8f)});
    events.push_back({at(0.10), juce::MidiMessage::controllerEvent(1, 64, 127)});
    events.push_back({at(0.30), juce::MidiMessage::noteOn(1, 31, 0.9f)});
    events.push_back({at(0.30), juce::MidiMessage::noteOn(1, 88, 0.9f)});
    for (int key : {48, 60, 64, 67, 31, 88})
        events.push_back({at(0.45), juce::MidiMessage::noteOff(1, key)});
    events.push_back({at(0.70), juce::MidiMessage::controllerEvent(1, 64, 0)});
    double t = 0.75;
    for (int key : {72, 74, 76, 77, 79, 81}) {
        events.push_back({at(t), juce::MidiMessage::noteOn(1, key, 0.7f)});
        events.push_back({at(t + 0.03), juce::MidiMessage::noteOff(1, key)});
        t += 0.05;
    }
    return events;
}

class PluginRender : public ::testing::TestWithParam<std::tuple<Format, double>> {};

TEST_P(PluginRender, EveryBlockSizeGivesHealthyAudibleOutput)
{
    const auto [format, rate] = GetParam();
    HostedPlugin host(format, rate, 512);
    ASSERT_TRUE(host.ok()) << host.error();

    for (int block : {1, 64, 512, 4096}) {
        SCOPED_TRACE("block of " + std::to_string(block) + " samples");
        ASSERT_TRUE(host.prepareAndWaitForStrings(rate, block)) << "the instrument never sounded";

        const auto length = static_cast<long long>(1.5 * rate);
        double cpu = 0.0;
        const auto audio = host.render(length, passage(rate), &cpu);

        EXPECT_EQ(firstUnhealthySample(audio), "");
        EXPECT_GT(peak(audio), 0.05f);
        EXPECT_GT(rms(audio, 0, static_cast<int>(0.4 * rate)), 0.01);  // the chord
        EXPECT_GT(rms(audio, static_cast<int>(0.75 * rate), static_cast<int>(0.3 * rate)), 0.003);  // the run

        const double cpuPerSecond = cpu / 1.5;
        std::cout << "[ cpu      ] " << formatName(format) << " " << static_cast<int>(rate) << " Hz, block " << std::setw(4) << block
                  << ": " << std::fixed << std::setprecision(4) << cpuPerSecond << " s CPU per s of audio\n"
                  << std::defaultfloat;
    }
}

// The sustain pedal is a MIDI controller, which a VST3 host delivers through the
// wrapper's controller mapping rather than as an event: held by the pedal, a released
// key keeps sounding; without it the damper stops it.
class PluginPedal : public ::testing::TestWithParam<Format> {};

TEST_P(PluginPedal, SustainPedalKeepsReleasedKeysSounding)
{
    constexpr double rate = 48000.0;
    HostedPlugin host(GetParam(), rate, 512);
    ASSERT_TRUE(host.ok()) << host.error();
    const auto at = [](double seconds) { return static_cast<long long>(seconds * rate); };
    const auto play = [&](bool pedal) {
        EXPECT_TRUE(host.prepareAndWaitForStrings(rate, 512));
        // Set once prepared: the framework's LV2 host makes a new instance in prepareToPlay
        // and gives it the control ports' values as they were at the last block.
        for (const char* name : {"Ambient mute", "Convolution mute"})  // only the strings
            for (auto* p : host.instrumentParameters())
                if (p->getName(100) == name)
                    p->setValue(1.0f);
        std::vector<Event> events{{at(0.0), juce::MidiMessage::noteOn(1, 57, 0.8f)},
                                  {at(0.2), juce::MidiMessage::noteOff(1, 57)}};
        if (pedal)
            events.insert(events.begin(), {0, juce::MidiMessage::controllerEvent(1, 64, 127)});
        const auto audio = host.render(at(0.8), events);
        return rms(audio, static_cast<int>(at(0.5)), static_cast<int>(at(0.3)));
    };
    const double damped = play(false);
    const double held = play(true);
    EXPECT_GT(held, 4.0 * damped) << "held " << held << ", damped " << damped;
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginPedal, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return formatName(test.param); });

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, PluginRender,
                         ::testing::Combine(::testing::Values(Format::vst3, Format::lv2),
                                            ::testing::Values(44100.0, 48000.0, 96000.0)),
                         [](const auto& test) {
                             return formatName(std::get<0>(test.param)) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(test.param)));
                         });

}  // namespace
}  // namespace hosts
