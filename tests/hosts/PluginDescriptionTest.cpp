// What a host learns when it loads the instrument: an instrument with MIDI in, no MIDI
// out, no audio input, a stereo output, and the parameters in order.

#include "ExpectedParameters.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <iostream>

namespace hosts {
namespace {

class PluginDescription : public ::testing::TestWithParam<Format> {};

TEST_P(PluginDescription, LoadsAsAStereoInstrumentWithMidiInput)
{
    HostedPlugin host(GetParam(), 48000.0, 512);
    ASSERT_TRUE(host.ok()) << host.error();
    std::cout << "[ load     ] " << formatName(GetParam()) << ": " << host.loadSeconds() * 1000.0 << " ms\n";
    RecordProperty("loadMilliseconds", static_cast<int>(host.loadSeconds() * 1000.0 + 0.5));

    const auto& d = host.description();
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.name, "DulvaneSingle");
    EXPECT_EQ(d.manufacturerName, "Dulvane");
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);

    auto& plugin = host.plugin();
    EXPECT_TRUE(plugin.acceptsMidi());
    EXPECT_FALSE(plugin.producesMidi());
    EXPECT_EQ(plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 2);
}

TEST_P(PluginDescription, ListsTheSixteenParameters)
{
    HostedPlugin host(GetParam(), 48000.0, 512);
    ASSERT_TRUE(host.ok()) << host.error();

    const auto parameters = host.instrumentParameters();
    ASSERT_EQ(parameters.size(), expectedParameters.size());

    for (size_t i = 0; i < expectedParameters.size(); ++i) {
        const auto& want = expectedParameters[i];
        auto* p = parameters[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(p->getName(100), want.name);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FLOAT_EQ(p->getValue(), p->getDefaultValue());
        if (want.choices >= 2) {
            EXPECT_TRUE(p->isDiscrete());
            EXPECT_EQ(p->getNumSteps(), want.choices);
            if (GetParam() == Format::lv2) {
                EXPECT_EQ(p->isBoolean(), want.choices == 2);  // VST3 has no such flag
            }
        }
        // LV2 carries value texts only for switches and choices; VST3 asks the
        // instrument for every text.
        if (GetParam() == Format::vst3 || want.choices >= 2) {
            EXPECT_EQ(p->getCurrentValueAsText(), want.defaultText);
        }
        if (GetParam() == Format::lv2) {
            // LV2 parameters are plain values over a linear range.
            const float plain = want.minimum + p->getValue() * (want.maximum - want.minimum);
            EXPECT_NEAR(plain, want.defaultValue, 1e-4f * (want.maximum - want.minimum));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginDescription, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return formatName(test.param); });

}  // namespace
}  // namespace hosts
