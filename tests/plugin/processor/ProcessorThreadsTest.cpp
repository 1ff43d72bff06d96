// The processor's threads together: one thread renders blocks full of notes while this
// test's thread, acting as the message thread, loads instruments, moves every parameter,
// restores saved states, changes rooms and impulse-response files, and loads and plays
// built-in pieces, with the string bank's thread building in the background and the
// convolution's loader reading files. Some room changes arrive from the rendering thread
// itself, as a host that automates on its audio thread would send them. The output must
// stay finite and inside -1 .. 1 throughout, and the instrument must still play after the
// storm. In the ThreadSanitizer build (./test.sh --tsan) any data race fails this test.
//
// The storm lasts a fixed stretch of wall time (and at least a few full rounds), so a
// slow build changes how much it does, never whether it passes.

#include "BinaryData.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr auto stormLength = std::chrono::seconds(3);
constexpr int minimumRounds = 3;
constexpr int roomChoices = 5;  // four generated rooms and "Impulse response file"

juce::File fixture(const char* name)
{
    return juce::File(DULVANE_FIXTURES_DIR).getChildFile(name);
}

// 32 blocks of playing, repeated: a note starts in every block somewhere over the
// compass, older ones are released, and the pedal goes down and up.
std::vector<juce::MidiBuffer> playing()
{
    std::vector<juce::MidiBuffer> blocks(32);
    for (int b = 0; b < 32; ++b) {
        auto& midi = blocks[static_cast<size_t>(b)];
        midi.addEvent(harness::on(31 + (b * 7) % 58, 1, 90), 0);
        midi.addEvent(harness::on(88 - (b * 5) % 58, 2, 70), blockSize / 2);
        midi.addEvent(harness::off(31 + ((b + 24) * 7) % 58), blockSize / 3);
        if (b % 16 == 3)
            midi.addEvent(harness::pedal(127), 10);
        if (b % 16 == 12)
            midi.addEvent(harness::pedal(0), blockSize - 1);
    }
    return blocks;
}

// What the rendering thread saw, read after it has stopped.
struct Watch {
    std::atomic<long> blocks{0};
    std::atomic<bool> nonFinite{false};
    std::atomic<bool> outOfRange{false};
    std::atomic<float> peak{0.0f};
};

void check(const juce::AudioBuffer<float>& buffer, Watch& watch)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i) {
            const float s = buffer.getSample(c, i);
            if (!std::isfinite(s))
                watch.nonFinite = true;
            else if (std::abs(s) > 1.0f)
                watch.outOfRange = true;
            else if (std::abs(s) > watch.peak.load())
                watch.peak = std::abs(s);
        }
}

// Lets the rendering thread get a few blocks in between two changes (bounded: a stalled
// renderer ends the wait, and the block count then tells).
void letBlocksRun(const Watch& watch, long count)
{
    const long from = watch.blocks.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (watch.blocks.load() < from + count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void setPlain(DulvaneSingleProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

}  // namespace

TEST(ProcessorThreads, RendersCleanlyWhileEverythingChangesAndStillPlaysAfterwards)
{
    // The player runs only inside the standalone application.
    auto owned = harness::makeStandaloneProcessor();
    DulvaneSingleProcessor& p = *owned;
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    ASSERT_TRUE(harness::waitForBuild(p.bank));
    p.takeUpImpulseResponseNow();

    // The built-in instrument as a file of its own, for the file loads and the restores.
    const juce::TemporaryFile instrument(".json");
    ASSERT_TRUE(instrument.getFile().replaceWithData(BinaryData::Dulvane_single_json,
                                                     static_cast<size_t>(BinaryData::Dulvane_single_jsonSize)));
    const juce::File responses[] = {fixture("room-44k1-stereo-16.wav"), fixture("room-96k-mono.flac"),
                                    fixture("click-48k-mono.wav")};

    // Two saved states to go back and forth between: the file with a generated room, and
    // the built-in instrument with an impulse-response file.
    juce::String error;
    juce::MemoryBlock withFile, withResponse;
    ASSERT_TRUE(p.loadInstrumentFile(instrument.getFile(), error)) << error;
    setPlain(p, ParameterIds::convRoom, 2.0f);
    setPlain(p, ParameterIds::volume, 0.5f);
    p.getStateInformation(withFile);
    p.loadBuiltInInstrument();
    p.setImpulseResponseFile(responses[0]);
    setPlain(p, ParameterIds::convRoom, 4.0f);
    setPlain(p, ParameterIds::ambSpace, 2.0f);
    p.getStateInformation(withResponse);
    p.handleUpdateNowIfNeeded();

    ASSERT_TRUE(p.loadBuiltInPiece(0, 1, error)) << error;
    p.player.setLooping(true);
    ASSERT_TRUE(p.player.togglePlaying());

    const auto script = playing();
    auto* hostRoom = p.parameters.getParameter(ParameterIds::convRoom);
    Watch watch;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(1 << 16);
        for (long b = 0; !stop.load(); ++b) {
            midi.clear();
            midi.addEvents(script[static_cast<size_t>(b) % script.size()], 0, -1, 0);
            p.processBlock(buffer, midi);
            check(buffer, watch);
            // A host automating the room choice from its audio thread.
            if (b % 97 == 50)
                hostRoom->setValueNotifyingHost(hostRoom->convertTo0to1(static_cast<float>((b / 97) % roomChoices)));
            ++watch.blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    juce::Random random(20261216);
    const auto parameters = p.getParameters();
    const auto end = std::chrono::steady_clock::now() + stormLength;
    int rounds = 0;
    for (; rounds < minimumRounds || std::chrono::steady_clock::now() < end; ++rounds) {
        // An instrument from a file, or the built-in one: a new build while notes play.
        if (rounds % 2 == 0)
            EXPECT_TRUE(p.loadInstrumentFile(instrument.getFile(), error)) << error;
        else
            p.loadBuiltInInstrument();
        letBlocksRun(watch, 2);

        // Every parameter somewhere in its range, as a host's automation would move it;
        // the room choice's request is served as the message loop would serve it.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost(random.nextFloat());
        p.handleUpdateNowIfNeeded();
        letBlocksRun(watch, 2);

        // A saved state back (parameters, the instrument path, the room and its file).
        const auto& state = rounds % 2 == 0 ? withResponse : withFile;
        p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        p.handleUpdateNowIfNeeded();
        letBlocksRun(watch, 2);

        // An impulse-response file, then a room.
        p.setImpulseResponseFile(responses[rounds % 3]);
        setPlain(p, ParameterIds::convRoom, 4.0f);
        p.handleUpdateNowIfNeeded();
        letBlocksRun(watch, 2);
        setPlain(p, ParameterIds::convRoom, static_cast<float>(random.nextInt(roomChoices)));
        p.handleUpdateNowIfNeeded();

        // Another piece, played at another tempo; now and then back to its start.
        EXPECT_TRUE(p.loadBuiltInPiece(rounds % 2, 1 + rounds % 15, error)) << error;
        p.player.setTempoPercent(25.0 + random.nextInt(176));
        p.player.togglePlaying();
        if (rounds % 3 == 2)
            p.player.rewind();
        letBlocksRun(watch, 2);

        // What a host's save and the editor's status line read meanwhile.
        juce::MemoryBlock saved;
        p.getStateInformation(saved);
        EXPECT_GT(saved.getSize(), 0u);
        (void) p.bank.building.load();
        (void) p.bank.progress.load();
        (void) p.player.position.load();
        {
            const juce::ScopedLock sl(p.bank.lock);
            EXPECT_FALSE(p.bank.instrument.name.empty());
        }
    }
    letBlocksRun(watch, 4);
    stop = true;
    audio.join();

    EXPECT_GE(rounds, minimumRounds);
    EXPECT_GT(watch.blocks.load(), 10L * rounds);
    EXPECT_FALSE(watch.nonFinite.load());
    EXPECT_FALSE(watch.outOfRange.load());
    EXPECT_GT(watch.peak.load(), 0.0f);

    // After the storm: the default settings, the player stopped and silenced, the last
    // build in place; then one note must sound.
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    p.handleUpdateNowIfNeeded();
    p.player.rewind();
    ASSERT_TRUE(harness::waitForBuild(p.bank));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);  // the rewind's silence goes out here

    const int length = static_cast<int>(rate / 4);
    juce::AudioBuffer<float> after(2, length);
    for (int at = 0; at < length; at += blockSize) {
        midi.clear();
        if (at == 0)
            midi.addEvent(harness::on(60), 0);
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            after.copyFrom(c, at, buffer, c, 0, std::min(blockSize, length - at));
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE(std::isfinite(after.getSample(c, i)) && std::abs(after.getSample(c, i)) <= 1.0f);
    EXPECT_GT(harness::rms(after, 0, 0, length), 1e-3);
    EXPECT_GT(harness::rms(after, 1, 0, length), 1e-3);
}
