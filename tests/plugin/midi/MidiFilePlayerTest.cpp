// The transport: what the player adds to each block's MIDI buffer, and when.
//
// Blocks of 375 samples at 48 kHz last exactly 2^-7 s, so song times that are multiples
// of a power of two land exactly on block boundaries and the expected block counts are
// exact, whatever the tempo factor (0.5, 1, 2).

#include "midi/MidiFilePlayer.h"
#include "MidiFileBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int block = 375;              // 2^-7 s
constexpr double blockSeconds = 1.0 / 128.0;

struct Sent {
    int sample;
    juce::MidiMessage message;
};

using Song = MidiFilePlayer::Song;

std::shared_ptr<const Song> makeSong(std::vector<MidiFilePlayer::TimedEvent> events, const juce::String& name = "song")
{
    auto song = std::make_shared<Song>();
    song->events = std::move(events);
    song->length = song->events.empty() ? 1.0 : song->events.back().timeSeconds + 1.0;
    song->name = name;
    return song;
}

MidiFilePlayer::TimedEvent on(double t, int key) { return {t, juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100))}; }
MidiFilePlayer::TimedEvent off(double t, int key) { return {t, juce::MidiMessage::noteOff(1, key)}; }

std::vector<Sent> renderBlock(MidiFilePlayer& player, int n = block)
{
    juce::MidiBuffer midi;
    player.renderNextBlock(midi, n, rate);
    std::vector<Sent> out;
    for (const auto m : midi)
        out.push_back({m.samplePosition, m.getMessage()});
    return out;
}

bool isSilenceAt(const std::vector<Sent>& sent, std::size_t i, int sample)
{
    return i + 1 < sent.size() && sent[i].sample == sample && sent[i + 1].sample == sample &&
           sent[i].message.isControllerOfType(64) && sent[i].message.getControllerValue() == 0 &&
           sent[i].message.getChannel() == 1 && sent[i + 1].message.isControllerOfType(123) &&
           sent[i + 1].message.getControllerValue() == 0 && sent[i + 1].message.getChannel() == 1;
}

int countNotes(const std::vector<Sent>& sent)
{
    int n = 0;
    for (const auto& s : sent)
        n += s.message.isNoteOnOrOff() ? 1 : 0;
    return n;
}

// Renders until the transport stops by itself; returns the number of blocks played.
int blocksUntilStopped(MidiFilePlayer& player, int limit)
{
    for (int b = 1; b <= limit; ++b) {
        renderBlock(player);
        if (!player.playing.load())
            return b;
    }
    return -1;
}

}  // namespace

TEST(MidiFilePlayer, TempoFactorScalesThePlayingTime)
{
    // A song of length 10 s ends after 5 s of audio at 200 % and after 20 s at 50 %.
    const auto song = makeSong({on(0.0, 60), off(9.0, 60)});
    for (const auto& [percent, seconds] : {std::pair{200.0, 5.0}, std::pair{50.0, 20.0}, std::pair{100.0, 10.0}}) {
        MidiFilePlayer player;
        player.setSong(song);
        player.setTempoPercent(percent);
        ASSERT_TRUE(player.togglePlaying());
        EXPECT_EQ(blocksUntilStopped(player, 100000), static_cast<int>(seconds / blockSeconds)) << percent;
    }
}

TEST(MidiFilePlayer, TempoIsClampedAndChangesWithoutAJump)
{
    MidiFilePlayer player;
    player.setTempoPercent(10.0);
    EXPECT_DOUBLE_EQ(player.tempo.load(), 0.25);
    player.setTempoPercent(500.0);
    EXPECT_DOUBLE_EQ(player.tempo.load(), 2.0);

    player.setSong(makeSong({on(0.0, 60), off(30.0, 60)}));
    player.setTempoPercent(100.0);
    player.togglePlaying();
    for (int b = 0; b < 10; ++b)
        renderBlock(player);
    EXPECT_DOUBLE_EQ(player.position.load(), 10 * blockSeconds);
    player.setTempoPercent(150.0);
    renderBlock(player);
    EXPECT_DOUBLE_EQ(player.position.load(), 11.5 * blockSeconds);
}

TEST(MidiFilePlayer, EventsGoOutAtTheirSampleOffsetsAndAnEventAtTheBlockEndWaits)
{
    // Block 1 covers [0, 1/128) s; an event at exactly 1/128 s belongs to block 2, at 0.
    const auto song = makeSong({on(0.0, 60), on(1.0 / 256.0, 62), on(1.0 / 128.0, 64), on(3.0 / 256.0, 65), off(0.5, 60)});
    MidiFilePlayer player;
    player.setSong(song);
    player.togglePlaying();

    const auto first = renderBlock(player);
    ASSERT_TRUE(isSilenceAt(first, 0, 0));  // the new song's silence
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[2].sample, 0);
    EXPECT_EQ(first[2].message.getNoteNumber(), 60);
    EXPECT_EQ(first[3].sample, 187);  // 1/256 s = 187.5 samples, truncated
    EXPECT_EQ(first[3].message.getNoteNumber(), 62);

    const auto second = renderBlock(player);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].sample, 0);
    EXPECT_EQ(second[0].message.getNoteNumber(), 64);
    EXPECT_EQ(second[1].sample, 187);

    // At 200 % the same song time takes half the samples.
    MidiFilePlayer fast;
    fast.setSong(song);
    fast.setTempoPercent(200.0);
    fast.togglePlaying();
    const auto quick = renderBlock(fast);
    ASSERT_EQ(countNotes(quick), 4);
    EXPECT_EQ(quick[4].sample, 187);  // 1/128 s of song at 2x: 187.5 samples
    EXPECT_EQ(quick[5].sample, 281);  // 3/256 s at 2x: 281.25 samples
}

TEST(MidiFilePlayer, StopsAtTheEndWithSilenceAndPositionZero)
{
    const auto song = makeSong({on(0.0, 60), off(1.0, 60)});  // length 2 s: 256 blocks
    MidiFilePlayer player;
    player.setSong(song);
    player.togglePlaying();
    for (int b = 0; b < 255; ++b)
        renderBlock(player);
    EXPECT_TRUE(player.playing.load());
    const auto last = renderBlock(player);
    ASSERT_GE(last.size(), 2u);
    EXPECT_TRUE(isSilenceAt(last, last.size() - 2, block - 1));
    EXPECT_FALSE(player.playing.load());
    EXPECT_DOUBLE_EQ(player.position.load(), 0.0);
    // Stopped: nothing more, not even another silence.
    EXPECT_TRUE(renderBlock(player).empty());
}

TEST(MidiFilePlayer, LoopRestartsAtOnceCarryingTheOvershoot)
{
    // Last event at 12.5 s: length 13.5 s. Blocks of 1024 samples: the block that crosses
    // 13.5 s ends with silence at its last sample; the next pass begins in the block after.
    const auto song = makeSong({on(0.0, 60), off(0.25, 60), on(12.0, 67), off(12.5, 67)});
    MidiFilePlayer player;
    player.setSong(song);
    player.setLooping(true);
    player.togglePlaying();
    const double seconds = 1024.0 / rate;
    const int crossing = static_cast<int>(13.5 / seconds);  // the block index that crosses 13.5 s
    for (int b = 0; b < crossing; ++b)
        renderBlock(player, 1024);
    const auto wrap = renderBlock(player, 1024);
    ASSERT_GE(wrap.size(), 2u);
    EXPECT_TRUE(isSilenceAt(wrap, wrap.size() - 2, 1023));
    EXPECT_EQ(countNotes(wrap), 0);
    EXPECT_TRUE(player.playing.load());
    const double overshoot = (crossing + 1) * seconds - 13.5;
    EXPECT_NEAR(player.position.load(), overshoot, 1e-9);

    const auto next = renderBlock(player, 1024);
    ASSERT_FALSE(next.empty());
    EXPECT_TRUE(next[0].message.isNoteOn());
    EXPECT_EQ(next[0].message.getNoteNumber(), 60);
    EXPECT_EQ(next[0].sample, 0);
}

TEST(MidiFilePlayer, RewindWhilePlayingSilencesAndStops)
{
    MidiFilePlayer player;
    player.setSong(makeSong({on(0.0, 60), off(5.0, 60)}));
    player.togglePlaying();
    for (int b = 0; b < 20; ++b)
        renderBlock(player);
    player.rewind();
    EXPECT_FALSE(player.playing.load());
    const auto sent = renderBlock(player);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_TRUE(isSilenceAt(sent, 0, 0));
    EXPECT_EQ(countNotes(sent), 0);
    EXPECT_DOUBLE_EQ(player.position.load(), 0.0);
    EXPECT_TRUE(renderBlock(player).empty());  // the request is consumed once

    // Play again: from the first event.
    player.togglePlaying();
    const auto again = renderBlock(player);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].message.isNoteOn());
}

TEST(MidiFilePlayer, PauseSilencesAndResumeContinuesWithTheNextEvent)
{
    MidiFilePlayer player;
    player.setSong(makeSong({on(0.0, 60), on(2 * blockSeconds, 62), off(3.0, 60)}));
    player.togglePlaying();
    renderBlock(player);
    player.togglePlaying();  // pause
    const auto paused = renderBlock(player);
    ASSERT_EQ(paused.size(), 2u);
    EXPECT_TRUE(isSilenceAt(paused, 0, 0));
    EXPECT_DOUBLE_EQ(player.position.load(), blockSeconds);
    EXPECT_TRUE(renderBlock(player).empty());

    player.togglePlaying();  // resume
    const auto resumed = renderBlock(player);
    EXPECT_TRUE(resumed.empty());  // key 62 is due in the block after
    const auto later = renderBlock(player);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].message.getNoteNumber(), 62);
    EXPECT_EQ(later[0].sample, 0);
}

TEST(MidiFilePlayer, LoadingWhilePlayingStopsAndTheNewSongStartsAtZero)
{
    const auto first = makeSong({on(0.0, 60), off(8.0, 60)}, "first");
    const auto second = makeSong({on(0.0, 72), off(4.0, 72)}, "second");
    MidiFilePlayer player;
    player.setSong(first);
    player.togglePlaying();
    for (int b = 0; b < 50; ++b)
        renderBlock(player);

    player.setSong(second);
    EXPECT_FALSE(player.playing.load());
    EXPECT_EQ(player.song, second);
    EXPECT_EQ(player.retiredSong, first);
    const auto switched = renderBlock(player);
    ASSERT_GE(switched.size(), 2u);
    EXPECT_TRUE(isSilenceAt(switched, 0, 0));
    EXPECT_EQ(countNotes(switched), 0);
    EXPECT_DOUBLE_EQ(player.position.load(), 0.0);

    player.togglePlaying();
    const auto started = renderBlock(player);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].message.getNoteNumber(), 72);
}

TEST(MidiFilePlayer, SilenceReleasesEveryKeyTheSongHeldOnAnyChannel)
{
    // Three voices on channels 1 to 3 hold a key each (as the built-in pieces do). The
    // blocks pass through a keyboard state as in the processor, which lights keys per
    // channel: after a pause, a rewind or a new song no key may stay lit.
    using namespace midibytes;
    Track upper, middle, lower;
    upper.on(0, 72).off(96 * 8, 72).end();
    middle.on(0, 60, 100, 2).off(96 * 8, 60, 2).end();
    lower.on(0, 48, 100, 3).off(96 * 8, 48, 3).end();
    juce::String error;
    const auto song = read(file(1, 96, {upper, middle, lower}), error);
    ASSERT_NE(song, nullptr) << error;

    const std::pair<const char*, std::function<void(MidiFilePlayer&)>> actions[] = {
        {"pause", [](MidiFilePlayer& p) { p.togglePlaying(); }},
        {"rewind", [](MidiFilePlayer& p) { p.rewind(); }},
        {"new song", [](MidiFilePlayer& p) { p.setSong(makeSong({on(0.0, 40), off(1.0, 40)})); }},
    };
    for (const auto& [what, action] : actions) {
        MidiFilePlayer player;
        juce::MidiKeyboardState keyboard;
        auto play = [&] {
            juce::MidiBuffer midi;
            player.renderNextBlock(midi, block, rate);
            keyboard.processNextMidiBuffer(midi, 0, block, false);
        };
        auto litKeys = [&] {
            int lit = 0;
            for (int key = 0; key < 128; ++key)
                lit += keyboard.isNoteOnForChannels(0xffff, key) ? 1 : 0;
            return lit;
        };
        player.setSong(song);
        player.togglePlaying();
        for (int b = 0; b < 10; ++b)
            play();
        ASSERT_EQ(litKeys(), 3) << what;
        action(player);
        play();
        EXPECT_EQ(litKeys(), 0) << what;
    }
}

TEST(MidiFilePlayer, PlayWithoutASongChangesNothing)
{
    MidiFilePlayer player;
    EXPECT_FALSE(player.togglePlaying());
    EXPECT_FALSE(player.playing.load());
    EXPECT_TRUE(renderBlock(player).empty());
}

TEST(MidiFilePlayer, TheAudioThreadNeverDropsTheLastReferenceToASong)
{
    auto a = makeSong({on(0.0, 60), off(1.0, 60)});
    const std::weak_ptr<const Song> watchA = a;
    MidiFilePlayer player;
    player.setSong(std::move(a));
    renderBlock(player);  // the audio side now holds the first song

    player.setSong(makeSong({on(0.0, 62), off(1.0, 62)}));
    renderBlock(player);  // ... and lets go of it here
    EXPECT_FALSE(watchA.expired());  // still held by the message thread's retiredSong

    player.setSong(makeSong({on(0.0, 64), off(1.0, 64)}));
    EXPECT_TRUE(watchA.expired());  // freed on this thread, by setSong
}

TEST(MidiFilePlayer, AStackOfEventsOnOneInstantIsSpreadOverBlocksInOrder)
{
    std::vector<MidiFilePlayer::TimedEvent> events;
    for (int i = 0; i < 3000; ++i)
        events.push_back(on(0.0, i % 128));
    events.push_back(off(60.0, 0));
    MidiFilePlayer player;
    player.setSong(makeSong(std::move(events)));
    player.togglePlaying();
    int sent = 0;
    for (int b = 0; b < 4; ++b) {
        const auto blockEvents = renderBlock(player);
        const int notes = countNotes(blockEvents);
        EXPECT_LE(notes, static_cast<int>(MidiFilePlayer::maxEventsPerBlock));
        for (const auto& s : blockEvents) {
            if (s.message.isNoteOn()) {
                EXPECT_EQ(s.message.getNoteNumber(), sent++ % 128);
            }
        }
    }
    EXPECT_EQ(sent, 3000);
}

TEST(MidiFilePlayer, PlayingAMillionEventsKeepsThePreparedMidiBuffer)
{
    // A million events over 100 s; the block's buffer, sized once, never has to grow.
    std::vector<MidiFilePlayer::TimedEvent> events;
    events.reserve(1000000);
    for (int i = 0; i < 500000; ++i) {
        events.push_back(on(i * 0.0002, 36 + i % 48));
        events.push_back(off(i * 0.0002 + 0.0001, 36 + i % 48));
    }
    MidiFilePlayer player;
    player.setSong(makeSong(std::move(events)));
    player.togglePlaying();
    juce::MidiBuffer midi;
    midi.ensureSize(MidiFilePlayer::maxEventsPerBlock * 16 + 64);
    const auto* storage = midi.data.getRawDataPointer();
    long long total = 0;
    while (player.playing.load()) {
        midi.clear();
        player.renderNextBlock(midi, 512, rate);
        total += midi.getNumEvents();
        ASSERT_EQ(midi.data.getRawDataPointer(), storage);
    }
    EXPECT_GE(total, 1000000);
}
