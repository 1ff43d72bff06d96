// Choirs and registers through the processor: the string bank strings every choir (and a
// register that plucks its choir its own way), and the register switches choose which
// choirs a key plucks.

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

namespace {

// One 8' choir with a lute register on the upper manual (plucked near the nut) and a 4'
// reached from both manuals.
constexpr const char* luteDouble = R"({"format": 1, "name": "Lute double", "rules": {"lowNote": 48, "highNote": 60},
  "choirs": [{"name": "8'"}, {"name": "4'", "pitch": "4'", "rules": {"refLengthM": 0.18}}],
  "registers": [{"name": "8'", "choir": 1}, {"name": "Lute", "choir": "8'", "manual": 2, "pluckBass": 0.04,
                 "pluckTreble": 0.06}, {"name": "4'", "choir": 2, "manual": "both"}]})";

// The voices sounding in choir `choir`.
int voicesIn(const DulvaneSingleProcessor& p, int choir)
{
    int count = 0;
    for (int i = choir * VoiceEngine::voicesPerChoir; i < (choir + 1) * VoiceEngine::voicesPerChoir; ++i)
        count += p.engine.voice(i).active ? 1 : 0;
    return count;
}

}  // namespace

TEST(Registers, ALuteRegisterPlucksItsChoirsStringsItsOwnWayAndNeverASecondString)
{
    Host host;
    load(host, luteDouble);
    auto& p = *host.processor;
    const auto build = p.bank.latest.load();
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->registerCount(), 3);
    EXPECT_TRUE(build->ownPlucks[0].empty()) << "the 8' plucks as its choir";
    EXPECT_TRUE(build->ownPlucks[2].empty());
    const auto& lute = build->registerStrings(1);
    const auto& eight = build->registerStrings(0);
    ASSERT_NE(lute[55], nullptr);
    EXPECT_NE(lute[55], eight[55]);
    EXPECT_EQ(lute[55]->designFrequency, eight[55]->designFrequency) << "the same string";
    EXPECT_EQ(lute[47], nullptr) << "only over the choir's compass";

    struct Case {
        const char* what;
        float upperChannel, luteOn, eightOn;
        int channel;
        const cbx::VoiceData* plucked;  // the 8' choir's string's data; null: none sounds
        int fours;
    };
    const Case cases[] = {
        {"one keyboard: the 8' plucks, the lute adds no string", 0, 1, 1, 1, eight[55].get(), 1},
        {"one keyboard, the 8' off: the lute plucks the same string", 0, 1, 0, 1, lute[55].get(), 1},
        {"the upper manual: the lute and the dogleg 4'", 1, 1, 1, 2, lute[55].get(), 1},
        {"the lower manual: the 8' and the dogleg 4'", 1, 1, 1, 1, eight[55].get(), 1},
        {"the upper manual with its lute off: the 4' alone", 1, 0, 1, 2, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setParameter(p, "upperChannel", c.upperChannel);
        setParameter(p, "register1", c.eightOn);
        setParameter(p, "register2", c.luteOn);
        host.prepare();
        host.render(512, {{0, on(55, c.channel)}});
        EXPECT_EQ(voicesIn(p, 0), c.plucked != nullptr ? 1 : 0);
        EXPECT_EQ(voicesIn(p, 1), c.fours);
        for (int i = 0; i < VoiceEngine::voicesPerChoir; ++i)
            if (p.engine.voice(i).active) {
                EXPECT_EQ(p.engine.voice(i).data.get(), c.plucked);
            }
    }
}
