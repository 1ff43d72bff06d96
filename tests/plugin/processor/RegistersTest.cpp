// Choirs through the processor: the string bank strings every choir, and the register
// switches choose which choirs a key plucks.

#include "processor/DulvaneSingleProcessor.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using harness::Host;
using harness::on;
using harness::setParameter;

namespace {

// A small keyboard (48..60) with two 8' choirs and a 4' that starts at key 50.
constexpr const char* threeChoirs = R"({"format": 1, "name": "Three choirs", "rules": {"lowNote": 48, "highNote": 60},
  "choirs": [{"name": "8' I"}, {"name": "8' II", "cents": 2},
             {"name": "4'", "pitch": "4'", "rules": {"lowNote": 50, "refLengthM": 0.18}}]})";

void load(Host& host, const char* text)
{
    const juce::TemporaryFile file(".json");
    ASSERT_TRUE(file.getFile().replaceWithText(text));
    juce::String error;
    ASSERT_TRUE(host.processor->loadInstrumentFile(file.getFile(), error)) << error;
    host.prepare();
}

// Which choirs have a sounding string (bit c for choir c).
int soundingChoirs(const DulvaneSingleProcessor& p)
{
    int choirs = 0;
    for (int i = 0; i < VoiceEngine::numVoices; ++i)
        if (p.engine.voice(i).active)
            choirs |= 1 << (i / VoiceEngine::voicesPerChoir);
    return choirs;
}

}  // namespace

TEST(Registers, TheBankStringsEveryChoirOverItsOwnCompass)
{
    Host host;
    load(host, threeChoirs);
    const auto build = host.processor->bank.latest.load();
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->choirCount(), 3);
    EXPECT_EQ(build->choirNames, (std::vector<std::string>{"8' I", "8' II", "4'"}));
    EXPECT_EQ(host.processor->bank.builtCount.load(), 13);  // the keys, not the strings
    for (int key = 48; key <= 60; ++key) {
        ASSERT_NE(build->choir(0)[static_cast<size_t>(key)], nullptr) << key;
        ASSERT_NE(build->choir(1)[static_cast<size_t>(key)], nullptr) << key;
        EXPECT_EQ(build->choir(2)[static_cast<size_t>(key)] != nullptr, key >= 50) << key;
    }
    EXPECT_DOUBLE_EQ(build->choir(2)[55]->pitchFactor, 2.0);
    EXPECT_NEAR(build->choir(2)[55]->designFrequency, 2.0 * build->choir(0)[55]->designFrequency, 1e-9);
}

TEST(Registers, AKeyPlucksEveryChoirWhoseRegisterIsOn)
{
    Host host;
    load(host, threeChoirs);
    auto& p = *host.processor;
    struct Case {
        float first, second, four;
        int key, choirs;
    };
    const Case cases[] = {
        {1, 1, 1, 55, 0b111}, {1, 0, 1, 55, 0b101}, {0, 1, 0, 55, 0b010},
        {0, 0, 0, 55, 0},     {1, 1, 1, 49, 0b011},  // below the 4''s compass
    };
    for (const Case& c : cases) {
        setParameter(p, "register1", c.first);
        setParameter(p, "register2", c.second);
        setParameter(p, "register3", c.four);
        p.engine.allNotesOff();
        host.render(512, {{0, on(c.key)}});
        EXPECT_EQ(soundingChoirs(p), c.choirs) << c.first << c.second << c.four << " key " << c.key;
    }
}

TEST(Registers, AnInstrumentOfOneChoirHeedsOnlyTheFirstRegister)
{
    const auto play = [](float first, float others) {
        Host host;
        host.prepare();
        setParameter(*host.processor, "register1", first);
        setParameter(*host.processor, "register2", others);
        setParameter(*host.processor, "register3", others);
        return host.render(4800, {{0, on(60)}, {100, on(64)}});
    };
    const auto all = play(1.0f, 1.0f);
    EXPECT_EQ(harness::maxDifference(all, play(1.0f, 0.0f)), 0.0f);
    EXPECT_GT(all.getMagnitude(0, 0, all.getNumSamples()), 1e-3f);
    const auto silent = play(0.0f, 1.0f);
    EXPECT_EQ(silent.getMagnitude(0, 0, silent.getNumSamples()), 0.0f);
}
