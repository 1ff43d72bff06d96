// The string bank thread: what it builds for an instrument's compass, when it builds,
// and that overtaken or interrupted builds are never published.

#include "workers/StringBank.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace {

std::string instrumentText(int lowNote, int highNote)
{
    return R"({"format": 1, "name": "Range test", "rules": {"lowNote": )" + std::to_string(lowNote) +
           R"(, "highNote": )" + std::to_string(highNote) + "}}";
}

bool load(StringBank& bank, const std::string& text)
{
    juce::String error;
    const bool ok = bank.loadInstrument(text, juce::File(), error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

template <typename Condition>
bool waitFor(Condition condition, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool idle(const StringBank& bank)
{
    return bank.latest.load() != nullptr && !bank.building.load();
}

std::vector<int> filledKeys(const StringBank::Built& build)
{
    std::vector<int> keys;
    for (size_t k = 0; k < build.voices.size(); ++k)
        if (build.voices[k] != nullptr)
            keys.push_back(static_cast<int>(k));
    return keys;
}

// A bank that is building something slow: every key of the MIDI range on an oversized
// soundboard (many modes for every analysis), about a second's work in all.
void startSlowBuild(StringBank& bank)
{
    ASSERT_TRUE(load(bank, R"({"format": 1, "name": "Slow", "board": {"lengthM": 3, "widthM": 1.5},
                              "rules": {"lowNote": 0, "highNote": 127}})"));
    bank.setSampleRate(96000.0);
    ASSERT_TRUE(waitFor([&] { return bank.progress.load() >= 2; }));
    ASSERT_EQ(bank.latest.load(), nullptr) << "the slow build finished before the test could overtake it";
}

}  // namespace

TEST(StringBank, NothingIsBuiltWithoutASampleRate)
{
    StringBank bank;
    bank.startThread();
    ASSERT_TRUE(load(bank, std::string(cbx::builtInInstrumentText())));
    EXPECT_TRUE(bank.building.load());
    EXPECT_EQ(bank.generation.load(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(bank.latest.load(), nullptr);
    EXPECT_TRUE(bank.building.load());  // the request was consumed, but nothing is built yet

    bank.setSampleRate(48000.0);
    ASSERT_TRUE(waitFor([&] { return idle(bank); }));
    const auto build = bank.latest.load();
    ASSERT_EQ(build->voices.size(), 128u);
    const auto keys = filledKeys(*build);
    ASSERT_EQ(keys.size(), 58u);
    EXPECT_EQ(keys.front(), 31);
    EXPECT_EQ(keys.back(), 88);
    EXPECT_EQ(bank.builtCount.load(), 58);
    ASSERT_NE(build->board, nullptr);
    EXPECT_GT(build->board->modeCount, 0);
    EXPECT_LE(build->board->modeCount, 64);
}

TEST(StringBank, TheSameRateMakesNoRequestAndANewRateOne)
{
    StringBank bank;
    bank.startThread();
    load(bank, instrumentText(60, 62));
    bank.setSampleRate(48000.0);
    ASSERT_TRUE(waitFor([&] { return idle(bank); }));
    const auto first = bank.latest.load();
    const int generation = bank.generation.load();

    bank.setSampleRate(48000.0);
    EXPECT_EQ(bank.generation.load(), generation);
    EXPECT_FALSE(bank.building.load());

    bank.setSampleRate(96000.0);
    EXPECT_EQ(bank.generation.load(), generation + 1);
    ASSERT_TRUE(waitFor([&] { return idle(bank) && bank.latest.load() != first; }));
    EXPECT_EQ(bank.builtCount.load(), 3);
}

TEST(StringBank, CompassEdgeCases)
{
    struct Case {
        int low, high;
        size_t count;
        int first, last;
    };
    const Case cases[] = {
        {80, 40, 0, -1, -1},     // low above high: an empty build is still published
        {-5, 3, 4, 0, 3},        // keys below 0 are ignored
        {125, 300, 3, 125, 127}, // and so are keys above 127
        {64, 64, 1, 64, 64},
    };
    for (const auto& c : cases) {
        StringBank bank;
        bank.startThread();
        load(bank, instrumentText(c.low, c.high));
        bank.setSampleRate(44100.0);
        ASSERT_TRUE(waitFor([&] { return idle(bank); })) << c.low << ".." << c.high;
        const auto build = bank.latest.load();
        ASSERT_EQ(build->voices.size(), 128u);
        const auto keys = filledKeys(*build);
        EXPECT_EQ(keys.size(), c.count) << c.low << ".." << c.high;
        EXPECT_EQ(bank.builtCount.load(), static_cast<int>(c.count));
        if (!keys.empty()) {
            EXPECT_EQ(keys.front(), c.first);
            EXPECT_EQ(keys.back(), c.last);
        }
        EXPECT_NE(build->board, nullptr);
    }
}

TEST(StringBank, AFailedLoadChangesNothing)
{
    StringBank bank;
    bank.startThread();
    const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("range.json");
    juce::String error;
    ASSERT_TRUE(bank.loadInstrument(instrumentText(60, 61), file, error));
    bank.setSampleRate(48000.0);
    ASSERT_TRUE(waitFor([&] { return idle(bank); }));
    const auto build = bank.latest.load();
    const int generation = bank.generation.load();

    for (const char* text : {"", "{", "[1, 2]", R"({"format": 99})"}) {
        error.clear();
        EXPECT_FALSE(bank.loadInstrument(text, juce::File(), error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_EQ(bank.generation.load(), generation);
        EXPECT_FALSE(bank.building.load());
        EXPECT_EQ(bank.latest.load(), build);
        const juce::ScopedLock sl(bank.lock);
        EXPECT_EQ(bank.instrument.name, "Range test");
        EXPECT_EQ(bank.sourcePath, file.getFullPathName());
    }
    error.clear();
    bank.loadInstrument("{\"format\": 1,, }", juce::File(), error);
    EXPECT_EQ(error, "JSON error at line 1, column 14: expected '\"'");
}

TEST(StringBank, AnOvertakenBuildIsNeverPublished)
{
    StringBank bank;
    bank.startThread();
    startSlowBuild(bank);

    // While the wide build is under way, a small instrument arrives.
    ASSERT_TRUE(load(bank, instrumentText(60, 62)));

    // Watch every build that is published until the bank is idle again.
    std::set<const StringBank::Built*> seen;
    std::vector<std::shared_ptr<const StringBank::Built>> keep;
    ASSERT_TRUE(waitFor([&] {
        if (auto b = bank.latest.load(); b != nullptr && seen.insert(b.get()).second)
            keep.push_back(b);
        return idle(bank);
    }));
    if (auto b = bank.latest.load(); seen.insert(b.get()).second)
        keep.push_back(b);

    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(filledKeys(*keep.front()), (std::vector<int>{60, 61, 62}));
    EXPECT_EQ(bank.builtCount.load(), 3);
}

TEST(StringBank, StoppingMidBuildEndsAtAKeyBoundaryAndPublishesNothing)
{
    auto bank = std::make_unique<StringBank>();
    bank->startThread();
    startSlowBuild(*bank);

    const int before = bank->progress.load();
    ASSERT_TRUE(bank->stopThread(20000));  // what the destructor does first
    EXPECT_FALSE(bank->isThreadRunning());
    EXPECT_LE(bank->progress.load(), before + 2);  // the key under way, at most one more
    EXPECT_LT(bank->progress.load(), 128);
    EXPECT_EQ(bank->latest.load(), nullptr);
    EXPECT_TRUE(bank->building.load());
    bank.reset();  // and the destructor itself returns at once

    // Destroying a bank that is building, without stopping it first, is just as quiet.
    auto busy = std::make_unique<StringBank>();
    busy->startThread();
    startSlowBuild(*busy);
    busy.reset();
}
