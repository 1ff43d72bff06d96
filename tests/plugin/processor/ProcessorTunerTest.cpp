// The tuner's correction on the processor: with the switch on, the tuner's worker tunes
// the strings in play by ear once they are strung, and again when the tuning changes;
// the render loop hands each new table to the engine. Offline a block waits for the
// table of the tuning in play, and the render tool tunes before the first note, so that
// its renders with the correction on are byte-identical. The instrument is the built-in
// one with its compass narrowed to six keys off the board's strong resonances at the
// pitch standards used here (the ear listens far longer where one cannot be tuned onto
// the table), so that a table takes a fraction of a second even under a sanitizer.

#include "BinaryData.h"
#include "FileHash.h"
#include "ProcessorHarness.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <thread>
#include <vector>

using harness::Host;
using harness::setParameter;

namespace {

std::string narrowInstrumentText()
{
    std::string text(BinaryData::Dulvane_single_json, static_cast<size_t>(BinaryData::Dulvane_single_jsonSize));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"lowNote\": 31,", "\"lowNote\": 65,"},
                                   {"\"highNote\": 88,", "\"highNote\": 70,"}}) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

void stringNarrowInstrument(DulvaneSingleProcessor& p)
{
    juce::String error;
    EXPECT_TRUE(p.bank.loadInstrument(narrowInstrumentText(), juce::File(), error)) << error;
}

// Renders blocks until `condition` holds: within seconds normally, but a sanitizer on a
// busy machine makes a table take minutes (the test's own limit is five).
bool renderUntil(Host& host, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        host.render(host.block);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The table in the engine was made for the key's frequency as the tuning plays it now.
bool tunedForNow(const DulvaneSingleProcessor& p, int key)
{
    const tuner::Table* table = p.engine.currentTunerTable();
    const auto& data = p.currentBuild->voices[static_cast<std::size_t>(key)];
    return table != nullptr && table->source == p.currentBuild &&
           table->find(data.get(), p.tuning.keyFrequency(key) / data->designFrequency) != nullptr;
}

}  // namespace

TEST(ProcessorTuner, TunesTheStringsInPlayAndAgainAfterARetuning)
{
    Host host;
    stringNarrowInstrument(*host.processor);
    host.prepare();
    auto& p = *host.processor;
    host.render(host.block);
    EXPECT_EQ(p.engine.currentTunerTable(), nullptr) << "nothing is tuned while the switch is off";

    setParameter(p, "tunerCorrection", 1.0f);
    ASSERT_TRUE(renderUntil(host, [&] { return tunedForNow(p, 67); }));
    const tuner::Table* first = p.engine.currentTunerTable();
    EXPECT_EQ(first->entries.size(), 6u);
    EXPECT_EQ(first->sampleRate, 48000.0);

    setParameter(p, "pitch", 2.0f);  // A = 440 Hz
    host.render(host.block);
    EXPECT_FALSE(tunedForNow(p, 67)) << "a table is taken up only when made for the tuning in play";
    ASSERT_TRUE(renderUntil(host, [&] { return tunedForNow(p, 67); }));
    EXPECT_NE(p.engine.currentTunerTable(), first);
    EXPECT_GT(p.tunerWorker.lastTableSeconds.load(), 0.0);
}

TEST(ProcessorTuner, OfflineTheFirstBlockWaitsForTheTable)
{
    Host host;
    stringNarrowInstrument(*host.processor);
    host.processor->setNonRealtime(true);
    setParameter(*host.processor, "tunerCorrection", 1.0f);
    setParameter(*host.processor, "pitch", 0.0f);  // A = 392 Hz
    host.prepare(false);
    host.render(host.block);
    EXPECT_TRUE(tunedForNow(*host.processor, 65));
    EXPECT_TRUE(tunedForNow(*host.processor, 70));
}

TEST(ProcessorTuner, TheRenderToolsTunedRendersAreByteIdentical)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("dulvane-tuner-test", "", false);
    ASSERT_TRUE(folder.createDirectory());
    const auto instrument = folder.getChildFile("narrow.json");
    ASSERT_TRUE(instrument.replaceWithText(narrowInstrumentText()));
    std::vector<std::uint64_t> hashes;
    for (int run = 0; run < 2; ++run) {
        const auto file = folder.getChildFile("tuned" + juce::String(run) + ".wav");
        std::string error;
        const auto options = render::parseArguments(
            {"--instrument", instrument.getFullPathName().toStdString(), "--notes", "67:0:0.4,70:0.05:0.3", "--param", "pitch=2", "--param", "tunerCorrection=on", "--tail",
             "0.2", "--out", file.getFullPathName().toStdString()},
            error);
        ASSERT_TRUE(options) << error;
        render::RenderSummary summary;
        ASSERT_TRUE(render::renderToFile(*options, summary, error)) << error;
        EXPECT_GT(summary.tuningSeconds, 0.0);
        EXPECT_NE(render::formatSummary(summary).find(", tuned by ear in "), std::string::npos);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        hashes.push_back(fnv1a(bytes));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    folder.deleteRecursively();
}
