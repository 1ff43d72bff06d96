// Tuning on the processor: the fine tuning and the new choices reach the table, Scala
// files load (with their messages for bad ones, the playing tuning kept), travel inside
// the saved state, and MIDI tuning messages retune from the MIDI input and from a song
// the player plays, until a new temperament choice or file.

#include "MidiFileBytes.h"
#include "processor/SavedState.h"
#include "ProcessorHarness.h"
#include "tuning/Temperaments.h"

#include <gtest/gtest.h>

#include <cmath>

using harness::Host;
using harness::setParameter;

namespace {

const char* const youngScl =
    "! young.scl\r\nThomas Young (1799)\r\n12\r\n90.225\r\n196.090\r\n32/27\r\n392.180\r\n4/3\r\n1024/729\r\n"
    "698.045\r\n128/81\r\n894.135\r\n16/9\r\n1090.225\r\n2/1\r\n";
const char* const concertKbm = "! A4 at 442 Hz from middle C\n12\n0\n127\n60\n69\n442.0\n12\n0\n1\n2\n3\n4\nx\n6\n7\n8\n9\n10\n11\n";

struct TextFile {
    TextFile(const char* name, const char* text) : file(folder.getChildFile(name))
    {
        folder.createDirectory();
        file.replaceWithText(text, false, false, nullptr);  // the bytes as they are
    }
    ~TextFile() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("dulvane-tuning-test", "", false);
    juce::File file;
};

double cents(double ratio) { return 1200.0 * std::log2(ratio); }

// One short block, so the audio thread takes up what the message thread left.
void oneBlock(Host& host, const std::vector<harness::Event>& events = {}) { host.render(host.block, events); }

juce::MidiMessage sysex(std::initializer_list<juce::uint8> bytes)
{
    const std::vector<juce::uint8> data(bytes);
    return juce::MidiMessage(data.data(), static_cast<int>(data.size()));
}

}  // namespace

TEST(ProcessorTuning, FineTuningAndTheNewChoicesReachTheTable)
{
    Host host;
    host.prepare(false);
    auto& p = *host.processor;
    setParameter(p, "pitch", 6.0f);        // A = 442 Hz
    setParameter(p, "temperament", 9.0f);  // Vallotti
    setParameter(p, "fineTune", -12.5f);
    oneBlock(host);
    EXPECT_NEAR(p.tuning.keyFrequency(69), 442.0 * std::exp2(-12.5 / 1200.0), 1e-9);
    // Vallotti on C: E at 392.180 cents, A at 894.135.
    EXPECT_NEAR(cents(p.tuning.keyFrequency(64) / p.tuning.keyFrequency(69)), 392.180 - 894.135, 1e-3);
}

TEST(ProcessorTuning, ScalaFilesLoadAndABadOneKeepsTheTuningThatPlays)
{
    const TextFile scale("young.scl", youngScl);
    const TextFile mapping("concert.kbm", concertKbm);
    Host host;
    host.prepare();  // with strings: a silent key is heard below
    auto& p = *host.processor;
    setParameter(p, "temperament", static_cast<float>(temperaments::tuningFileIndex));

    juce::String error;
    ASSERT_TRUE(p.loadTuningFile(scale.file, juce::File(), error)) << error;
    oneBlock(host);
    EXPECT_EQ(p.tuningFileName(), "young.scl");
    EXPECT_EQ(p.tuning.keyFrequency(69), 415.0);  // no mapping: A keeps the pitch standard
    EXPECT_NEAR(cents(p.tuning.keyFrequency(60) / 415.0), -894.135, 1e-3);

    ASSERT_TRUE(p.loadTuningFile(scale.file, mapping.file, error)) << error;
    oneBlock(host);
    EXPECT_EQ(p.tuningFileName(), "young.scl + concert.kbm");
    EXPECT_TRUE(p.tuningFileIsMapped());
    EXPECT_NEAR(p.tuning.keyFrequency(69), 442.0, 1e-9);  // the mapping's reference
    EXPECT_FALSE(p.tuning.keySounds(65));                 // its x
    const auto playing = p.tuning.table();

    // Bad files: a message naming file and line; what plays stays.
    const TextFile bad("bad.scl", "bad\n12\n100.0\n");
    EXPECT_FALSE(p.loadTuningFile(bad.file, juce::File(), error));
    EXPECT_EQ(error, "bad.scl, line 3: the scale declares 12 notes but gives 1");
    const TextFile badMap("bad.kbm", "12\n0\n127\n60\n69\n442.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n");
    EXPECT_FALSE(p.loadTuningFile(scale.file, badMap.file, error));
    EXPECT_EQ(error, "bad.kbm, line 5: the reference key 69 is silent in the mapping, so nothing can sound at its frequency");
    EXPECT_FALSE(p.loadTuningFile(scale.folder.getChildFile("gone.scl"), juce::File(), error));
    EXPECT_EQ(error, "gone.scl: the file does not exist");
    oneBlock(host);
    EXPECT_EQ(p.tuning.table(), playing);
    EXPECT_EQ(p.tuningFileName(), "young.scl + concert.kbm");

    // A silent key gets no string; its neighbour sounds.
    const auto silent = host.render(static_cast<long long>(host.rate / 4), {{0, harness::on(65)}});
    EXPECT_EQ(silent.getMagnitude(0, silent.getNumSamples()), 0.0f);
    const auto heard = host.render(static_cast<long long>(host.rate / 4), {{0, harness::on(64)}});
    EXPECT_GT(heard.getMagnitude(0, heard.getNumSamples()), 1e-3f);
}

TEST(ProcessorTuning, TheSavedStateCarriesTheFilesTexts)
{
    juce::MemoryBlock saved;
    std::array<double, 128> table{};
    {
        auto scale = std::make_unique<TextFile>("young.scl", youngScl);
        auto mapping = std::make_unique<TextFile>("concert.kbm", concertKbm);
        Host host;
        host.prepare(false);
        auto& p = *host.processor;
        setParameter(p, "temperament", static_cast<float>(temperaments::tuningFileIndex));
        juce::String error;
        ASSERT_TRUE(p.loadTuningFile(scale->file, mapping->file, error)) << error;
        oneBlock(host);
        table = p.tuning.table();
        p.getStateInformation(saved);
    }  // the files are gone now

    const auto tree = savedState::read(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_TRUE(tree.getProperty(savedState::tuningScalePathKey).toString().endsWith("young.scl"));
    EXPECT_EQ(tree.getProperty(savedState::tuningMappingTextKey).toString(), concertKbm);

    Host host;
    host.prepare(false);
    auto& p = *host.processor;
    p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    oneBlock(host);
    EXPECT_EQ(p.tuningFileName(), "young.scl + concert.kbm");
    EXPECT_EQ(p.tuning.table(), table);
    juce::MemoryBlock again;
    p.getStateInformation(again);
    EXPECT_TRUE(again == saved);

    // A state without a tuning file (as every older state) has none.
    DulvaneSingleProcessor fresh;
    juce::MemoryBlock plain;
    fresh.getStateInformation(plain);
    const auto plainTree = savedState::read(plain.getData(), static_cast<int>(plain.getSize()));
    for (const char* key : {savedState::tuningScalePathKey, savedState::tuningScaleTextKey,
                            savedState::tuningMappingPathKey, savedState::tuningMappingTextKey})
        EXPECT_FALSE(plainTree.hasProperty(key)) << key;
    p.setStateInformation(plain.getData(), static_cast<int>(plain.getSize()));
    EXPECT_EQ(p.tuningFileName(), "");
    setParameter(p, "temperament", static_cast<float>(temperaments::tuningFileIndex));
    oneBlock(host);
    EXPECT_EQ(p.tuning.keyFrequency(60), 415.0 * std::exp2(-9.0 / 12.0));  // equal: no file to play
}

TEST(ProcessorTuning, MidiTuningMessagesRetuneFromTheInputUntilANewTemperament)
{
    Host host;
    host.prepare(false);
    auto& p = *host.processor;
    oneBlock(host);
    const double meantoneC = p.tuning.keyFrequency(60);
    // Key 60 to 69.0 semitones: 440 Hz.
    oneBlock(host, {{10, sysex({0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 69, 0, 0, 0xF7})}});
    EXPECT_NEAR(p.tuning.keyFrequency(60), 440.0, 1e-9);
    setParameter(p, "tonic", 2.0f);  // a new tuning centre keeps it
    oneBlock(host);
    EXPECT_NEAR(p.tuning.keyFrequency(60), 440.0, 1e-9);
    setParameter(p, "tonic", 0.0f);
    setParameter(p, "temperament", 2.0f);  // a new temperament clears it
    oneBlock(host);
    setParameter(p, "temperament", 1.0f);
    oneBlock(host);
    EXPECT_EQ(p.tuning.keyFrequency(60), meantoneC);
}

TEST(ProcessorTuning, ASongsTuningMessagesRetuneAsThePlayerPlaysThem)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    Host host;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    host.prepare(false);
    auto& p = *host.processor;

    // A scale/octave tuning (2 bytes per class) with C 50 cents up, then a note.
    midibytes::Track t;
    // (2000h, written 40h 00h, is no deviation; 3000h, 60h 00h, is +50 cents.)
    t.event(0, {0xF0, 0x20, 0x7E, 0x7F, 0x08, 0x09, 0x03, 0x7F, 0x7F, 0x60, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00,
                0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0xF7})
        .on(96, 60)
        .off(96, 60)
        .end();
    juce::String error;
    auto song = midibytes::read(midibytes::file(0, 96, {t}), error);
    ASSERT_NE(song, nullptr) << error;
    p.player.setSong(song);
    ASSERT_TRUE(p.player.togglePlaying());
    host.render(static_cast<long long>(0.1 * host.rate));
    EXPECT_NEAR(cents(p.tuning.keyFrequency(60) / (415.0 * std::exp2(-9.0 / 12.0))), 50.0, 1e-9);
    EXPECT_NEAR(p.tuning.keyFrequency(69), 415.0, 1e-9);
}
