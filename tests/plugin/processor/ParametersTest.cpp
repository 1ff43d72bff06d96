// The parameters (the sixteen of the original instrument, the fine tuning, then the
// registers and touch) as a host sees them on a fresh processor: order, identifiers,
// names, texts, ranges, steps and choice lists.

#include "CommaLocale.h"
#include "processor/DulvaneSingleProcessor.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Expected {
    const char* id;
    const char* name;
    const char* text;  // of the default value
};

const std::vector<Expected> expectedParameters{
    {"volume", "Volume", "70 %"},
    {"tone", "Tone", "100 %"},
    {"damper", "Damper", "80 ms"},
    {"coupled", "Board coupling", "On"},
    {"pitch", "Pitch", "A = 415 Hz  (baroque)"},
    {"temperament", "Temperament", "Quarter-comma meantone"},
    {"tonic", "Tonic", "C"},
    {"ambSpace", "Ambient space", "Hall"},
    {"ambMute", "Ambient mute", "Off"},
    {"ambMix", "Ambient mix", "12 %"},
    {"ambDecay", "Ambient decay", "1.00 x"},
    {"ambDamp", "Ambient damping", "50 %"},
    {"convRoom", "Convolution room", "Velmora cathedral nave"},
    {"convMute", "Convolution mute", "Off"},
    {"convMix", "Convolution mix", "25 %"},
    {"convPre", "Convolution pre-delay", "10 ms"},
    {"fineTune", "Fine tune", "0.0 cents"},
    // Registers and touch, after the fine tuning.
    {"release", "Release", "0 %"},
    {"buff", "Buff stop", "Off"},
    {"tunerCorrection", "Tuner's correction", "Off"},
    {"register1", "Register 1", "On"},
    {"register2", "Register 2", "On"},
    {"register3", "Register 3", "On"},
    // Manuals and keyboard, after the registers.
    {"register4", "Register 4", "On"},
    {"upperChannel", "Upper manual channel", "Off"},
    {"coupler", "Coupler", "Off"},
    {"manualKeyswitches", "Manual keyswitches", "Off"},
    {"keyboardShift", "Keyboard shift", "0"},
    {"bassOctave", "Bass octave", "Chromatic"},
    {"listening", "Listening position", "Mono"},
    {"touch", "Touch", "0 %"},
};

juce::RangedAudioParameter& parameter(DulvaneSingleProcessor& p, const char* id)
{
    auto* found = p.parameters.getParameter(id);
    EXPECT_NE(found, nullptr) << id;
    return *found;
}

std::string textOf(DulvaneSingleProcessor& p, const char* id, float value)
{
    auto& param = parameter(p, id);
    return param.getText(param.convertTo0to1(value), 0).toStdString();
}

}  // namespace

TEST(Parameters, FreshProcessorListsAllInOrderWithDefaultTexts)
{
    DulvaneSingleProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), static_cast<int>(expectedParameters.size()));
    for (size_t i = 0; i < expectedParameters.size(); ++i) {
        const auto& e = expectedParameters[i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[static_cast<int>(i)]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID.toStdString(), e.id);
        EXPECT_EQ(withId->getVersionHint(), 1) << e.id;
        EXPECT_EQ(withId->getName(100).toStdString(), e.name);
        EXPECT_EQ(withId->getCurrentValueAsText().toStdString(), e.text) << e.id;
        EXPECT_TRUE(withId->isAutomatable()) << e.id;
        EXPECT_TRUE(withId->getLabel().isEmpty()) << e.id;
    }
    EXPECT_EQ(p.parameters.state.getType().toString().toStdString(), "STATE");
}

TEST(Parameters, RawDefaultsInTheirOwnUnits)
{
    DulvaneSingleProcessor p;
    const std::vector<std::pair<const char*, float>> defaults{
        {"volume", 0.7f},   {"tone", 1.0f},     {"damper", 80.0f},  {"coupled", 1.0f},
        {"pitch", 1.0f},    {"temperament", 1.0f}, {"tonic", 0.0f}, {"ambSpace", 1.0f},
        {"ambMute", 0.0f},  {"ambMix", 0.12f},  {"ambDecay", 1.0f}, {"ambDamp", 0.5f},
        {"convRoom", 0.0f}, {"convMute", 0.0f}, {"convMix", 0.25f}, {"convPre", 10.0f},
        {"fineTune", 0.0f},  {"release", 0.0f},  {"buff", 0.0f},     {"tunerCorrection", 0.0f},
        {"register1", 1.0f}, {"register2", 1.0f}, {"register3", 1.0f},
        {"register4", 1.0f}, {"upperChannel", 0.0f}, {"coupler", 0.0f}, {"manualKeyswitches", 0.0f},
        {"keyboardShift", 0.0f}, {"bassOctave", 0.0f}, {"listening", 0.0f}, {"touch", 0.0f},
    };
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ(p.parameters.getRawParameterValue(id)->load(), value) << id;
}

TEST(Parameters, ChoiceListsAreExact)
{
    DulvaneSingleProcessor p;
    const std::vector<std::pair<const char*, std::vector<std::string>>> lists{
        {"pitch",
         {"A = 392 Hz  (French)", "A = 415 Hz  (baroque)", "A = 440 Hz  (modern)", "A = 466 Hz  (Chorton)",
          "A = 430 Hz  (classical)", "A = 435 Hz  (diapason normal)", "A = 442 Hz  (modern orchestra)"}},
        {"temperament",
         {"Equal", "Quarter-comma meantone", "Pythagorean", "Third-comma meantone", "Two-sevenths-comma meantone",
          "Fifth-comma meantone", "Sixth-comma meantone", "Werckmeister III", "Kirnberger III", "Vallotti",
          "Young (1799)", "Kellner (Bach)", "Neidhardt (large city, 1724)", "Rameau ordinaire",
          "Just intonation (5-limit)", "Tuning file..."}},
        {"tonic", {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"}},
        {"ambSpace", {"Chamber", "Hall", "Cathedral"}},
        {"upperChannel",
         {"Off", "Channel 2", "Channel 3", "Channel 4", "Channel 5", "Channel 6", "Channel 7", "Channel 8",
          "Channel 9", "Channel 10", "Channel 11", "Channel 12", "Channel 13", "Channel 14", "Channel 15",
          "Channel 16"}},
        {"bassOctave", {"Chromatic", "C/E short octave", "G/B short octave", "Broken octave"}},
        {"listening", {"Mono", "Player", "Audience"}},
        {"convRoom",
         {"Velmora cathedral nave", "Beguinage chapel", "Guild hall", "Panelled chamber", "Impulse response file"}},
    };
    for (const auto& [id, expected] : lists) {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&parameter(p, id));
        ASSERT_NE(choice, nullptr) << id;
        std::vector<std::string> actual;
        for (const auto& s : choice->choices)
            actual.push_back(s.toStdString());
        EXPECT_EQ(actual, expected) << id;
    }
}

TEST(Parameters, RangesStepsAndSkews)
{
    DulvaneSingleProcessor p;
    struct Range {
        const char* id;
        float start, end, interval, skew;
    };
    const std::vector<Range> ranges{
        {"volume", 0, 1, 0, 1},   {"tone", 0, 1, 0, 1},       {"damper", 15, 600, 1, 0.4f},
        {"ambMix", 0, 1, 0, 1},   {"ambDecay", 0.5f, 2, 0.01f, 0.7f}, {"ambDamp", 0, 1, 0, 1},
        {"convMix", 0, 1, 0, 1},  {"convPre", 0, 100, 0.5f, 1},
        {"fineTune", -50, 50, 0, 1},
        {"release", 0, 1, 0, 1},
    };
    for (const auto& r : ranges) {
        auto* f = dynamic_cast<juce::AudioParameterFloat*>(&parameter(p, r.id));
        ASSERT_NE(f, nullptr) << r.id;
        const auto& range = f->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, r.start) << r.id;
        EXPECT_FLOAT_EQ(range.end, r.end) << r.id;
        EXPECT_FLOAT_EQ(range.interval, r.interval) << r.id;
        EXPECT_FLOAT_EQ(range.skew, r.skew) << r.id;
        EXPECT_FALSE(range.symmetricSkew) << r.id;
    }

    // Steps: the damper snaps to whole, the pre-delay to half milliseconds, the decay to
    // hundredths; the lower part of the damper's range gets more of the travel.
    auto& damper = parameter(p, "damper");
    EXPECT_FLOAT_EQ(damper.convertFrom0to1(damper.convertTo0to1(80.4f)), 80.0f);
    EXPECT_NEAR(damper.convertTo0to1(80.0f), std::pow(65.0f / 585.0f, 0.4f), 1e-5f);
    auto& pre = parameter(p, "convPre");
    EXPECT_FLOAT_EQ(pre.convertFrom0to1(pre.convertTo0to1(10.3f)), 10.5f);
    auto& decay = parameter(p, "ambDecay");
    EXPECT_NEAR(decay.convertFrom0to1(decay.convertTo0to1(1.234f)), 1.23f, 1e-5f);
    auto& volume = parameter(p, "volume");
    EXPECT_FLOAT_EQ(volume.convertFrom0to1(volume.convertTo0to1(0.4321f)), 0.4321f);
}

TEST(Parameters, ValueTextsRoundAndFormat)
{
    DulvaneSingleProcessor p;
    EXPECT_EQ(textOf(p, "convPre", 10.5f), "10 ms");  // ties to even
    EXPECT_EQ(textOf(p, "convPre", 11.5f), "12 ms");
    EXPECT_EQ(textOf(p, "convPre", 0.0f), "0 ms");
    EXPECT_EQ(textOf(p, "damper", 600.0f), "600 ms");
    EXPECT_EQ(textOf(p, "ambDecay", 0.5f), "0.50 x");
    EXPECT_EQ(textOf(p, "ambDecay", 2.0f), "2.00 x");
    EXPECT_EQ(textOf(p, "ambDecay", 1.37f), "1.37 x");
    EXPECT_EQ(textOf(p, "volume", 0.0f), "0 %");
    EXPECT_EQ(textOf(p, "volume", 1.0f), "100 %");
    EXPECT_EQ(textOf(p, "ambMix", 0.123f), "12 %");
    EXPECT_EQ(textOf(p, "ambMix", 0.126f), "13 %");
    EXPECT_EQ(percentText(0.125f).toStdString(), "12 %");  // 12.5 rounds to even
    EXPECT_EQ(percentText(0.135f).toStdString(), "14 %");
    EXPECT_EQ(millisecondsText(12.5f).toStdString(), "12 ms");
    EXPECT_EQ(factorText(1.0f).toStdString(), "1.00 x");
    EXPECT_EQ(textOf(p, "coupled", 0.0f), "Off");
    EXPECT_EQ(textOf(p, "pitch", 3.0f), "A = 466 Hz  (Chorton)");
    EXPECT_EQ(textOf(p, "release", 0.5f), "50 %");
    EXPECT_EQ(textOf(p, "buff", 1.0f), "On");

    // The fine tuning: one decimal with its sign, never "-0.0"; a typed text reads back.
    const struct {
        float cents;
        const char* text;
    } cents[] = {{3.5f, "+3.5 cents"}, {-12.24f, "-12.2 cents"}, {50.0f, "+50.0 cents"}, {-50.0f, "-50.0 cents"},
                 {0.0f, "0.0 cents"},  {-0.04f, "0.0 cents"},    {0.06f, "+0.1 cents"}};
    for (const auto& c : cents)
        EXPECT_EQ(textOf(p, "fineTune", c.cents), c.text) << c.cents;
    auto& fine = parameter(p, "fineTune");
    EXPECT_NEAR(fine.convertFrom0to1(fine.getValueForText("+3.5 cents")), 3.5f, 1e-4f);
    EXPECT_NEAR(fine.convertFrom0to1(fine.getValueForText("-7")), -7.0f, 1e-4f);
}

TEST(Parameters, ValueTextsReadTheSameUnderADecimalCommaLocale)
{
    DulvaneSingleProcessor p;
    const CommaLocale comma;  // as a host may set it
    ASSERT_TRUE(comma.active()) << comma.problem();

    for (const auto& e : expectedParameters)
        EXPECT_EQ(parameter(p, e.id).getCurrentValueAsText().toStdString(), e.text) << e.id;
    const struct {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        {"ambDecay", 0.5f, "0.50 x"}, {"ambDecay", 1.37f, "1.37 x"}, {"ambDecay", 2.0f, "2.00 x"},
        {"convPre", 10.5f, "10 ms"},  {"damper", 600.0f, "600 ms"},  {"ambMix", 0.126f, "13 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(p, c.id, c.value), c.text) << c.id << " " << c.value;

    // And a typed value with a decimal point reads back as the number it says.
    auto& decay = parameter(p, "ambDecay");
    EXPECT_NEAR(decay.convertFrom0to1(decay.getValueForText("1.37 x")), 1.37f, 1e-6f);
}
