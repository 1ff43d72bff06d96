// Reading standard MIDI files into songs: what is kept, the time line in seconds, the
// order at equal times, the length, and bad files (a message or a song, never a crash
// or a hang).

#include "MidiFileBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using namespace midibytes;

namespace {

constexpr const char* notReadable = "Not a readable MIDI file.";
constexpr const char* noNotes = "The file contains no notes.";

// Songs must come out ordered, finite and a second longer than their last event.
void expectWellFormed(const MidiFilePlayer::Song& song)
{
    ASSERT_FALSE(song.events.empty());
    for (std::size_t i = 0; i < song.events.size(); ++i) {
        const double t = song.events[i].timeSeconds;
        ASSERT_TRUE(std::isfinite(t) && t >= 0.0) << i;
        if (i > 0) {
            ASSERT_LE(song.events[i - 1].timeSeconds, t) << i;
        }
    }
    EXPECT_DOUBLE_EQ(song.length, song.events.back().timeSeconds + 1.0);
}

// The note events of a song in order: "+60:100@0.5" a strike of key 60 at velocity 100 at
// 0.5 s, "-60@1" a release.
std::string notesOf(const MidiFilePlayer::Song& song)
{
    std::string out;
    for (const auto& e : song.events) {
        if (!e.message.isNoteOnOrOff())
            continue;
        char text[32];
        if (e.message.isNoteOn())
            std::snprintf(text, sizeof text, "%s+%d:%d@%g", out.empty() ? "" : " ", e.message.getNoteNumber(),
                          e.message.getVelocity(), e.timeSeconds);
        else
            std::snprintf(text, sizeof text, "%s-%d@%g", out.empty() ? "" : " ", e.message.getNoteNumber(), e.timeSeconds);
        out += text;
    }
    return out;
}

}  // namespace

TEST(MidiSongReader, TextFileNamedMidIsNotReadable)
{
    const std::string text = "This is not a MIDI file, only a note to self.\n";
    juce::String error;
    EXPECT_EQ(read(Bytes(text.begin(), text.end()), error, "notes.mid"), nullptr);
    EXPECT_EQ(error, notReadable);
}

TEST(MidiSongReader, TempoTrackAloneHasNoNotes)
{
    Track conductor;
    conductor.tempo(0, 400000).event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}).end(96);
    juce::String error;
    EXPECT_EQ(read(file(1, 96, {conductor}), error), nullptr);
    EXPECT_EQ(error, noNotes);
}

TEST(MidiSongReader, SustainPedalAloneIsASong)
{
    Track t;
    t.event(0, {0xB0, 64, 127}).event(96, {0xB0, 64, 0}).end();
    juce::String error;
    const auto song = read(file(0, 96, {t}), error);
    ASSERT_NE(song, nullptr) << error;
    ASSERT_EQ(song->events.size(), 2u);
    EXPECT_TRUE(song->events[0].message.isSustainPedalOn());
    EXPECT_DOUBLE_EQ(song->events[1].timeSeconds, 0.5);
}

TEST(MidiSongReader, KeepsNotesAndPedalOnAnyChannelDropsEverythingElse)
{
    // 96 ticks per quarter note at the default 120 per minute: a tick is 1/192 s.
    Track t;
    t.event(0, {0xC0, 6})                        // program change: dropped
        .event(0, {0xF0, 0x03, 0x7E, 0x00, 0xF7}) // system exclusive: dropped
        .event(0, {0xB9, 7, 100})                 // volume controller: dropped
        .on(0, 60, 90, 10)
        .event(0, {0xB3, 64, 127}) // sustain on channel 4: kept
        .event(48, {0xE0, 0, 64})  // pitch bend: dropped
        .event(0, {0xA0, 60, 10})  // aftertouch: dropped
        .on(0, 64, 80, 16)
        .event(48, {0x9F, 64, 0}) // note-on of velocity 0 on channel 16: a release, kept
        .off(0, 60, 10)
        .end();
    juce::String error;
    const auto song = read(file(0, 96, {t}), error);
    ASSERT_NE(song, nullptr) << error;
    ASSERT_EQ(song->events.size(), 5u);
    expectWellFormed(*song);

    // At 0.5 s the two releases come first, in file order.
    const auto& e = song->events;
    EXPECT_TRUE(e[0].message.isNoteOn());
    EXPECT_EQ(e[0].message.getChannel(), 10);
    EXPECT_TRUE(e[1].message.isSustainPedalOn());
    EXPECT_EQ(e[1].message.getChannel(), 4);
    EXPECT_EQ(e[2].message.getChannel(), 16);
    EXPECT_DOUBLE_EQ(e[2].timeSeconds, 0.25);
    EXPECT_EQ(e[3].message.getRawData()[0], 0x9F);  // bytes as in the file
    EXPECT_EQ(e[3].message.getVelocity(), 0);
    EXPECT_EQ(e[4].message.getRawData()[0], 0x89);
    EXPECT_DOUBLE_EQ(e[4].timeSeconds, 0.5);
}

TEST(MidiSongReader, KeepsMidiTuningMessagesOnlyAndNotAlone)
{
    // A single-note tuning change (key 60 to 69.0, i.e. A = 440 Hz) before the note, a
    // scale/octave tuning after it, a damaged one (a byte too many) and a foreign one.
    Track t;
    t.event(0, {0xF0, 0x0B, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 69, 0x00, 0x00, 0xF7})
        .on(0, 60)
        .event(0, {0xF0, 0x0C, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 69, 0x00, 0x00, 0x00, 0xF7})
        .event(0, {0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7})
        .event(96, {0xF0, 0x14, 0x7E, 0x7F, 0x08, 0x08, 0x03, 0x7F, 0x7F, 64, 64, 64, 64, 64, 64, 64, 64, 64, 60, 64, 64,
                    0xF7})
        .off(96, 60)
        .end();
    juce::String error;
    const auto song = read(file(0, 96, {t}), error);
    ASSERT_NE(song, nullptr) << error;
    ASSERT_EQ(song->events.size(), 4u);
    expectWellFormed(*song);
    const auto& e = song->events;
    EXPECT_TRUE(e[0].message.isSysEx());
    EXPECT_EQ(e[0].message.getRawDataSize(), 12);  // F0, the eleven bytes, the closing F7 among them
    EXPECT_EQ(e[0].message.getRawData()[7], 60);
    EXPECT_TRUE(e[1].message.isNoteOn());
    EXPECT_TRUE(e[2].message.isSysEx());
    EXPECT_DOUBLE_EQ(e[2].timeSeconds, 0.5);
    EXPECT_TRUE(e[3].message.isNoteOff());

    // Tuning messages alone are no song.
    Track alone;
    alone.event(0, {0xF0, 0x0B, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 69, 0x00, 0x00, 0xF7}).end();
    EXPECT_EQ(read(file(0, 96, {alone}), error), nullptr);
    EXPECT_EQ(error, noNotes);
}

TEST(MidiSongReader, ReleaseComesFirstAtEqualTimesWhicheverTrackComesFirst)
{
    // One track strikes key 60 at tick 96, the other releases the earlier 60 at tick 96.
    Track strike, release;
    strike.on(96, 60).off(96, 60).end();
    release.on(0, 60).off(96, 60).end();
    for (const bool releaseFirst : {false, true}) {
        juce::String error;
        const auto song = releaseFirst ? read(file(1, 96, {release, strike}), error)
                                       : read(file(1, 96, {strike, release}), error);
        ASSERT_NE(song, nullptr) << error;
        ASSERT_EQ(song->events.size(), 4u);
        EXPECT_DOUBLE_EQ(song->events[1].timeSeconds, 0.5);
        EXPECT_TRUE(song->events[1].message.isNoteOff()) << releaseFirst;
        EXPECT_TRUE(song->events[2].message.isNoteOn()) << releaseFirst;
    }
}

TEST(MidiSongReader, LengthIsOneSecondPastTheLastEvent)
{
    // The last event, a release, at 12.5 s: 25 quarter notes of 0.5 s.
    Track t;
    t.on(0, 62).off(25 * 96, 62).end();
    juce::String error;
    const auto song = read(file(0, 96, {t}), error);
    ASSERT_NE(song, nullptr) << error;
    EXPECT_DOUBLE_EQ(song->events.back().timeSeconds, 12.5);
    EXPECT_DOUBLE_EQ(song->length, 13.5);
}

TEST(MidiSongReader, KeepsTheGivenNameAsTheSongsName)
{
    // As the processor loads a file: its name with the extension.
    const juce::File dir = juce::File::createTempFile("midi-name");
    ASSERT_TRUE(dir.createDirectory());
    const juce::File gigue = dir.getChildFile("Gigue.mid");
    Track t;
    t.on(0, 67).off(96, 67).end();
    const Bytes bytes = file(0, 96, {t});
    ASSERT_TRUE(gigue.replaceWithData(bytes.data(), bytes.size()));
    juce::FileInputStream stream(gigue);
    ASSERT_TRUE(stream.openedOk());
    juce::String error;
    const auto song = MidiFilePlayer::readSong(stream, gigue.getFileName(), error);
    ASSERT_NE(song, nullptr) << error;
    EXPECT_EQ(song->name, "Gigue.mid");
    dir.deleteRecursively();
}

TEST(MidiSongReader, FormatZeroRunningStatusAndFormatOneGiveTheSameSong)
{
    // Format 0, one track, running status: 90 3C 64, then 3C 00 (a release) and 40 64 ...
    Track single;
    single.tempo(0, 250000)
        .event(0, {0x90, 60, 100})
        .event(48, {60, 0})
        .event(0, {64, 100})
        .event(48, {64, 0})
        .end();
    // The same music in format 1: a conductor track and a note track.
    Track conductor, notes;
    conductor.tempo(0, 250000).end();
    notes.on(0, 60).event(48, {0x90, 60, 0}).on(0, 64).event(48, {0x90, 64, 0}).end();

    juce::String e0, e1;
    const auto a = read(file(0, 96, {single}), e0);
    const auto b = read(file(1, 96, {conductor, notes}), e1);
    ASSERT_NE(a, nullptr) << e0;
    ASSERT_NE(b, nullptr) << e1;
    ASSERT_EQ(a->events.size(), 4u);
    ASSERT_EQ(b->events.size(), 4u);
    // 250 000 us per quarter note, 96 ticks: 48 ticks are 0.125 s. Release before strike at 0.125 s.
    const double times[] = {0.0, 0.125, 0.125, 0.25};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(a->events[i].timeSeconds, times[i]) << i;
        EXPECT_DOUBLE_EQ(b->events[i].timeSeconds, times[i]) << i;
        const juce::MidiMessage& ma = a->events[i].message;
        const juce::MidiMessage& mb = b->events[i].message;
        ASSERT_EQ(ma.getRawDataSize(), mb.getRawDataSize()) << i;
        EXPECT_EQ(std::memcmp(ma.getRawData(), mb.getRawData(), static_cast<std::size_t>(ma.getRawDataSize())), 0) << i;
    }
    EXPECT_TRUE(a->events[1].message.isNoteOff());
    EXPECT_EQ(a->events[1].message.getNoteNumber(), 60);
}

TEST(MidiSongReader, TempoChangesInAnyTrackShapeTheTimeLine)
{
    // 120 per minute for 4 quarter notes (2 s), then 60 per minute (1 s a quarter note),
    // then 240 per minute from tick 768 (1/4 s a quarter note). The change sits in the
    // conductor track; the notes in another.
    Track conductor, notes;
    conductor.tempo(384, 1000000).tempo(384, 250000).end();
    notes.on(0, 60).off(480, 60).on(0, 62).off(288 + 96, 62).end();
    juce::String error;
    const auto song = read(file(1, 96, {conductor, notes}), error);
    ASSERT_NE(song, nullptr) << error;
    ASSERT_EQ(song->events.size(), 4u);
    EXPECT_DOUBLE_EQ(song->events[1].timeSeconds, 3.0);   // tick 480
    EXPECT_DOUBLE_EQ(song->events[3].timeSeconds, 6.25);  // tick 864: 2 + 4 + 1 quarter at 1/4 s
}

TEST(MidiSongReader, SmpteTimeIsFramesTimesTicksPerFrame)
{
    // 25 frames per second, 40 ticks per frame: 1000 ticks a second; tempo events do not apply.
    Track t;
    t.tempo(0, 1000000).on(0, 60).off(1500, 60).end();
    juce::String error;
    const auto song = read(file(0, static_cast<std::uint16_t>(0xE728), {t}), error);
    ASSERT_NE(song, nullptr) << error;
    EXPECT_DOUBLE_EQ(song->events.back().timeSeconds, 1.5);
}

TEST(MidiSongReader, AKeyStruckAgainWhileHeldIsReleasedFirst)
{
    // The file never releases key 60 before striking it again.
    Track t;
    t.on(0, 60).on(96, 60).off(96, 60).end();
    juce::String error;
    const auto song = read(file(0, 96, {t}), error);
    ASSERT_NE(song, nullptr) << error;
    ASSERT_EQ(song->events.size(), 4u);
    EXPECT_TRUE(song->events[1].message.isNoteOff());
    EXPECT_DOUBLE_EQ(song->events[1].timeSeconds, 0.5);
    EXPECT_TRUE(song->events[2].message.isNoteOn());
}

TEST(MidiSongReader, MatchesTheFrameworksOwnConversionOnAMultiTrackTempoMap)
{
    // Tempo changes in two tracks, notes in three, keys struck again while held: the
    // single-pass reader must agree with the framework's note completion and conversion.
    Track a, b, c;
    a.tempo(0, 600000).on(10, 60).tempo(200, 300000).off(7, 60).on(0, 60).on(50, 60).end(100);
    b.on(5, 48, 70, 2).tempo(333, 900000).off(1, 48, 2).event(0, {0xB1, 64, 100}).on(90, 50, 70, 2).end(10);
    c.on(0, 72, 60, 3).on(1000, 72, 60, 3).off(1, 72, 3).event(20, {0x92, 50, 0}).end();
    const Bytes bytes = file(1, 120, {a, b, c});

    juce::String error;
    const auto song = read(bytes, error);
    ASSERT_NE(song, nullptr) << error;

    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    juce::MidiFile reference;
    ASSERT_TRUE(reference.readFrom(stream, true));
    reference.convertTimestampTicksToSeconds();
    std::vector<double> times;
    for (int t = 0; t < reference.getNumTracks(); ++t)
        for (const auto* h : *reference.getTrack(t))
            if (h->message.isNoteOnOrOff() || h->message.isControllerOfType(64))
                times.push_back(h->message.getTimeStamp());
    std::sort(times.begin(), times.end());
    ASSERT_EQ(song->events.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(song->events[i].timeSeconds, times[i], 1e-9) << i;
}

TEST(MidiSongReader, ADamagedEventIsLeftOut)
{
    // A note-on whose key byte has its top bit set (no MIDI data byte does) and a pedal event
    // with a damaged value: the framework passes them on as they stand; the song leaves them out.
    Track t;
    t.on(0, 60).event(0, {0x90, 0xC0, 0x40}).event(0, {0xB0, 64, 0xFF}).off(96, 60).end();
    juce::String error;
    const auto song = read(file(0, 96, {t}), error);
    ASSERT_NE(song, nullptr) << error;
    ASSERT_EQ(song->events.size(), 2u);
    for (const auto& e : song->events)
        EXPECT_EQ(e.message.getNoteNumber(), 60);
}

// Bad files: a clear message or a song, nothing else.
TEST(MidiSongReader, BadHeadersAndTimeFormatsAreNotReadable)
{
    Track t;
    t.on(0, 60).off(96, 60).end();
    Bytes zeroDivision = file(0, 0, {t});
    Bytes smpteWithoutTicks = file(0, static_cast<std::uint16_t>(0xE700), {t});
    Bytes headerLongerThanFile = file(0, 96, {t});
    headerLongerThanFile[7] = 200;
    Bytes formatThree = file(0, 96, {t});
    formatThree[9] = 3;
    const Bytes empty;
    const Bytes whole = file(0, 96, {t});
    const Bytes headerOnly(whole.begin(), whole.begin() + 14);
    const Bytes headerAnnouncingNoTrack = header(1, 0, 96);
    // A track's head cut inside its length: no track begins.
    const Bytes cutInsideTheTrackHead(whole.begin(), whole.begin() + 14 + 6);
    // Chunks of other kinds only.
    Bytes noTrackChunk(whole.begin(), whole.begin() + 14);
    append(noTrackChunk, {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2, 'M', 'T', 'r', 'x', 0, 0, 0, 0});

    const std::pair<const char*, const Bytes*> cases[] = {
        {"0 ticks per quarter note", &zeroDivision},     {"SMPTE, 0 ticks per frame", &smpteWithoutTicks},
        {"header length past the end", &headerLongerThanFile}, {"format 3", &formatThree},
        {"empty", &empty},                                {"header without tracks", &headerOnly},
        {"track head cut short", &cutInsideTheTrackHead}, {"no track chunk", &noTrackChunk},
        {"header announcing no track", &headerAnnouncingNoTrack}};
    for (const auto& [what, bytes] : cases) {
        juce::String error;
        EXPECT_EQ(read(*bytes, error), nullptr) << what;
        EXPECT_EQ(error, notReadable) << what;
    }
}

TEST(MidiSongReader, ReadsTheFilesOtherProgramsWrite)
{
    // 96 ticks per quarter note at 120 per minute: 96 ticks are 0.5 s. Two tracks, each a
    // note; the variants are damaged or unusual the way real files are.
    Track a, b;
    a.on(0, 60).off(96, 60).end();
    b.on(0, 64, 100, 2).off(192, 64, 2).end();
    const std::string both = "+60:100@0 +64:100@0 -60@0.5 -64@1";
    const Bytes whole = file(1, 96, {a, b});
    const Bytes otherChunk = {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3};

    Bytes withOtherChunks = header(1, 2, 96);
    append(withOtherChunks, otherChunk);
    append(withOtherChunks, chunk(a));
    append(withOtherChunks, otherChunk);
    append(withOtherChunks, chunk(b));
    Bytes strayByte = whole;
    strayByte.push_back(0);
    const Bytes lastTrackShortByAByte(whole.begin(), whole.end() - 1);
    Bytes formatZeroWithTwoTracks = whole;
    formatZeroWithTwoTracks[9] = 0;
    Bytes longerHeader = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 1, 0, 2, 0, 96, 0xAB, 0xCD};
    append(longerHeader, chunk(a));
    append(longerHeader, chunk(b));
    Bytes moreTracksAnnounced = whole;
    moreTracksAnnounced[11] = 5;
    // The last track's length claims more than the file holds.
    Bytes lengthPastTheEnd = header(1, 2, 96);
    append(lengthPastTheEnd, chunk(a));
    append(lengthPastTheEnd, chunk(b, 0x7FFFFFFF));
    Bytes lengthAllOnes = header(1, 2, 96);
    append(lengthAllOnes, chunk(a));
    append(lengthAllOnes, chunk(b, 0xFFFFFFFF));
    // Cut inside the second note-on of a single track (after its status and key): the
    // notes before it play, the half event is dropped.
    Track c;
    c.on(0, 60).off(96, 60).on(0, 67).off(96, 67).end();
    const Bytes single = file(0, 96, {c});
    const Bytes cutInsideANote(single.begin(), single.begin() + 14 + 8 + 4 + 4 + 3);
    // A notation program's velocity byte 0xFF, on the strike and on the release.
    Track loud;
    loud.event(0, {0x90, 60, 0xFF}).event(96, {0x80, 60, 0xFF}).event(0, {0x91, 62, 0x80}).event(96, {0x91, 62, 0}).end();
    const Bytes loudFile = file(0, 96, {loud});

    struct Case {
        const char* what;
        const Bytes* bytes;
        std::string notes;
    };
    const Case cases[] = {
        {"chunks of another kind beside the tracks", &withOtherChunks, both},
        {"a stray byte after the last track", &strayByte, both},
        {"the last track short by a byte", &lastTrackShortByAByte, both},
        {"format 0 holding two tracks", &formatZeroWithTwoTracks, both},
        {"a header longer than six bytes", &longerHeader, both},
        {"fewer tracks than announced", &moreTracksAnnounced, both},
        {"track length 2^31 - 1", &lengthPastTheEnd, both},
        {"track length 2^32 - 1", &lengthAllOnes, both},
        {"cut inside a note", &cutInsideANote, "+60:100@0 -60@0.5"},
        // Out-of-range velocities are full strength; a note-on of velocity 0 still releases.
        {"velocity bytes 0xFF and 0x80", &loudFile, "+60:127@0 -60@0.5 +62:127@0.5 -62@1"},
    };
    for (const Case& k : cases) {
        juce::String error;
        const auto song = read(*k.bytes, error);
        ASSERT_NE(song, nullptr) << k.what << ": " << error;
        expectWellFormed(*song);
        EXPECT_EQ(notesOf(*song), k.notes) << k.what;
    }
}

TEST(MidiSongReader, AbsurdTemposGiveFiniteTimeLines)
{
    // A tempo of 0 us per quarter note stops the clock; the slowest tempo with the
    // longest delta time runs it far out; a tempo event too short for its bytes is ignored.
    Track frozen, slow, clipped;
    frozen.tempo(0, 0).on(0, 60).off(5000, 60).end();
    slow.tempo(0, 0xFFFFFF).on(0x0FFFFFFF, 60).off(0x0FFFFFFF, 60).end();
    clipped.event(0, {0xFF, 0x51, 0x01, 0x07}).on(0, 60).off(96, 60).end();

    juce::String error;
    const auto a = read(file(0, 96, {frozen}), error);
    ASSERT_NE(a, nullptr) << error;
    expectWellFormed(*a);
    EXPECT_DOUBLE_EQ(a->length, 1.0);

    const auto b = read(file(0, 1, {slow}), error);
    ASSERT_NE(b, nullptr) << error;
    expectWellFormed(*b);
    EXPECT_NEAR(b->events.back().timeSeconds, 2.0 * 0x0FFFFFFF * 16.777215, 1.0);

    const auto c = read(file(0, 96, {clipped}), error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_DOUBLE_EQ(c->events.back().timeSeconds, 0.5);
}

TEST(MidiSongReader, EveryTruncationAndCorruptionGivesAMessageOrASong)
{
    Track conductor, notes;
    conductor.tempo(0, 500000).event(0, {0xFF, 0x03, 0x04, 'T', 'e', 's', 't'}).tempo(192, 400000).end();
    notes.on(0, 60).event(48, {62, 90}).off(48, 60).event(0, {0xB0, 64, 127}).off(96, 62).event(0, {0x80, 64, 0})
        .event(10, {0xF0, 0x02, 0x01, 0xF7}).on(0, 67).off(0x0FFFFFFF, 67).end();
    const Bytes good = file(1, 96, {conductor, notes});

    auto check = [](const Bytes& bytes, const std::string& what) {
        juce::String error;
        const auto song = read(bytes, error);
        if (song == nullptr) {
            EXPECT_TRUE(error == notReadable || error == noNotes) << what << ": " << error;
        } else {
            expectWellFormed(*song);
        }
    };

    for (std::size_t n = 0; n < good.size(); ++n)
        check(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), "first " + std::to_string(n) + " bytes");

    // Deterministic corruption: bytes overwritten with random values, header included.
    std::mt19937 random(20240611u);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes bytes = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        check(bytes, "corruption " + std::to_string(trial));
    }
}

TEST(MidiSongReader, AMillionEventsLoad)
{
    // Two tracks of 250 000 notes each (a strike and a release: a million events), with a
    // tempo change every 1000 notes in the first track: linear work only.
    Track a, b;
    for (int i = 0; i < 250000; ++i) {
        if (i % 1000 == 0)
            a.tempo(0, 400000 + static_cast<std::uint32_t>(i % 7) * 10000);
        a.on(0, 36 + i % 48, 80).off(24, 36 + i % 48);
        b.on(0, 60 + i % 24, 80, 2).off(24, 60 + i % 24, 2);
    }
    a.end();
    b.end();
    Bytes bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    append(bytes, chunk(a));
    append(bytes, chunk(b));

    const auto start = std::chrono::steady_clock::now();
    juce::String error;
    const auto song = read(bytes, error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(song, nullptr) << error;
    EXPECT_EQ(song->events.size(), 1000000u);
    expectWellFormed(*song);
    // A measurement for the record, not a limit.
    ::testing::Test::RecordProperty("secondsPer100kEvents", std::to_string(seconds / 10.0));
    std::printf("[ measure  ] 1 000 000 events read in %.3f s (%.3f s per 100 000)\n", seconds, seconds / 10.0);
}
