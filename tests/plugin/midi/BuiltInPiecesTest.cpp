// The thirty embedded pieces: their names, their resources, and the music itself (read
// back with the player's reader): the key its title names, the instrument's compass, a
// playing time of 40 to 90 seconds, and the file layout (format 1, three tracks, 384 or
// 240 ticks per quarter note, two or three voices), and that no voice damps another's
// string.

#include "midi/BuiltInPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

struct KeyOfPiece {
    int tonic; // pitch class
    bool minor;
};

// The keys of pieces 1 .. 15, as their titles name them.
constexpr KeyOfPiece keys[15] = {{0, false}, {0, true},  {2, false}, {2, true},  {3, false},
                                 {4, false}, {4, true},  {5, false}, {5, true},  {7, false},
                                 {7, true},  {9, false}, {9, true},  {10, false}, {11, true}};

}  // namespace

TEST(BuiltInPieces, NamesFollowTheCatalogue)
{
    EXPECT_EQ(builtInPieces::menuTitle(0), "Two-Part Inventions (Orvald)");
    EXPECT_EQ(builtInPieces::menuTitle(1), "Three-Part Inventions (Orvald)");
    EXPECT_EQ(builtInPieces::songName(0, 4), "No. 4 in D minor  (KQZ 775)");
    EXPECT_EQ(builtInPieces::songName(0, 1), "No. 1 in C major  (KQZ 772)");
    EXPECT_EQ(builtInPieces::songName(1, 5), "No. 5 in E-flat major  (KQZ 791)");
    EXPECT_EQ(builtInPieces::songName(1, 14), "No. 14 in B-flat major  (KQZ 800)");
    EXPECT_EQ(builtInPieces::resourceName(0, 1), "invent1_mid");
    EXPECT_EQ(builtInPieces::resourceName(0, 15), "invent15_mid");
    EXPECT_EQ(builtInPieces::resourceName(1, 1), "kqz787_mid");
    EXPECT_EQ(builtInPieces::resourceName(1, 15), "kqz801_mid");
    for (const auto& [set, index] : {std::pair{-1, 1}, std::pair{2, 1}, std::pair{0, 0}, std::pair{1, 16}}) {
        EXPECT_TRUE(builtInPieces::resourceName(set, index).isEmpty());
        EXPECT_TRUE(builtInPieces::songName(set, index).isEmpty());
    }
}

TEST(BuiltInPieces, MenuItemsLoadTheirResourcesUnderTheirTitles)
{
    // Item 204: set 1, piece 4; item 115: set 0, piece 15.
    struct Case {
        int id;
        const char* resource;
        const char* name;
    };
    for (const Case& c : {Case{204, "kqz790_mid", "No. 4 in D minor  (KQZ 790)"},
                          Case{115, "invent15_mid", "No. 15 in B minor  (KQZ 786)"}}) {
        const int set = builtInPieces::setOfMenuItem(c.id);
        const int index = builtInPieces::indexOfMenuItem(c.id);
        EXPECT_EQ(builtInPieces::menuItemId(set, index), c.id);
        EXPECT_EQ(builtInPieces::resourceName(set, index), c.resource);
        juce::String error;
        const auto song = builtInPieces::readPiece(set, index, error);
        ASSERT_NE(song, nullptr) << c.id << ": " << error;
        EXPECT_EQ(song->name, c.name);

        // Loaded while another piece plays: the transport stops and the new piece waits at 0.
        MidiFilePlayer player;
        juce::String other;
        player.setSong(builtInPieces::readPiece(0, 1, other));
        player.togglePlaying();
        juce::MidiBuffer midi;
        player.renderNextBlock(midi, 4800, 48000.0);
        player.setSong(song);
        EXPECT_FALSE(player.playing.load());
        EXPECT_EQ(player.song->name, c.name);
    }
}

TEST(BuiltInPieces, AMissingPieceIsNoErrorJustNothing)
{
    juce::String error;
    EXPECT_EQ(builtInPieces::readPiece(2, 1, error), nullptr);
    EXPECT_EQ(builtInPieces::readPiece(0, 16, error), nullptr);
    EXPECT_TRUE(error.isEmpty());
    int size = -1;
    EXPECT_EQ(builtInPieces::embeddedData(1, 0, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(BuiltInPieces, EveryPieceIsInItsKeyInsideTheCompassAndOfTheRightLength)
{
    for (int set = 0; set < builtInPieces::setCount; ++set) {
        for (int index = 1; index <= builtInPieces::piecesPerSet; ++index) {
            SCOPED_TRACE(builtInPieces::resourceName(set, index).toStdString());
            int size = 0;
            const char* data = builtInPieces::embeddedData(set, index, size);
            ASSERT_NE(data, nullptr);

            // The file itself: format 1, three tracks, the set's resolution.
            juce::MemoryInputStream raw(data, static_cast<std::size_t>(size), false);
            juce::MidiFile file;
            int format = -1;
            ASSERT_TRUE(file.readFrom(raw, true, &format));
            EXPECT_EQ(format, 1);
            EXPECT_EQ(file.getNumTracks(), 3);
            EXPECT_EQ(file.getTimeFormat(), set == 0 ? 384 : 240);

            juce::String error;
            const auto song = builtInPieces::readPiece(set, index, error);
            ASSERT_NE(song, nullptr) << error;
            EXPECT_GE(song->length, 40.0);
            EXPECT_LE(song->length, 90.0);

            std::array<int, 12> count{};
            std::set<int> voices;
            for (const auto& e : song->events) {
                if (!e.message.isNoteOn())
                    continue;
                const int key = e.message.getNoteNumber();
                EXPECT_GE(key, 31);
                EXPECT_LE(key, 88);
                ++count[static_cast<std::size_t>(key % 12)];
                voices.insert(e.message.getChannel());
            }
            EXPECT_EQ(static_cast<int>(voices.size()), set == 0 ? 2 : 3);

            // The seven most frequent pitch classes belong to the key (in minor, its natural
            // scale with the raised sixth and seventh), and its tonic triad is among the five
            // most frequent.
            const KeyOfPiece k = keys[index - 1];
            const int major[7] = {0, 2, 4, 5, 7, 9, 11};
            const int minor[9] = {0, 2, 3, 5, 7, 8, 9, 10, 11};
            std::set<int> scale;
            for (int step : k.minor ? std::vector<int>(minor, minor + 9) : std::vector<int>(major, major + 7))
                scale.insert((k.tonic + step) % 12);
            std::array<int, 12> order{};
            for (int pc = 0; pc < 12; ++pc)
                order[static_cast<std::size_t>(pc)] = pc;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(b)];
            });
            for (std::size_t i = 0; i < 7; ++i)
                EXPECT_TRUE(scale.count(order[i])) << "pitch class " << order[i] << " is frequent";
            for (int third : {0, k.minor ? 3 : 4, 7}) {
                const int pc = (k.tonic + third) % 12;
                EXPECT_NE(std::find(order.begin(), order.begin() + 5, pc), order.begin() + 5) << "pitch class " << pc;
            }
        }
    }
}

TEST(BuiltInPieces, TimesAgreeWithTheFrameworksConversion)
{
    // The pieces slow down into their last bars (tempo changes), so this checks the reader's
    // time line against the framework's own on real files.
    for (int set = 0; set < builtInPieces::setCount; ++set) {
        for (int index = 1; index <= builtInPieces::piecesPerSet; ++index) {
            int size = 0;
            const char* data = builtInPieces::embeddedData(set, index, size);
            ASSERT_NE(data, nullptr);
            juce::MemoryInputStream raw(data, static_cast<std::size_t>(size), false);
            juce::MidiFile file;
            ASSERT_TRUE(file.readFrom(raw, true));
            file.convertTimestampTicksToSeconds();
            double last = 0.0;
            std::size_t kept = 0;
            for (int t = 0; t < file.getNumTracks(); ++t)
                for (const auto* h : *file.getTrack(t))
                    if (h->message.isNoteOnOrOff() || h->message.isControllerOfType(64)) {
                        last = std::max(last, h->message.getTimeStamp());
                        ++kept;
                    }
            juce::String error;
            const auto song = builtInPieces::readPiece(set, index, error);
            ASSERT_NE(song, nullptr) << error;
            EXPECT_EQ(song->events.size(), kept);
            EXPECT_NEAR(song->length, last + 1.0, 1e-9);
        }
    }
}

TEST(BuiltInPieces, NoVoiceStrikesOrReleasesAKeyAnotherVoiceHolds)
{
    // One string per key: a voice that strikes a key another voice holds is damped by the
    // other's release. Every key is struck only when free and released by the voice
    // (channel) that holds it.
    std::vector<std::string> faults;
    for (int set = 0; set < builtInPieces::setCount; ++set) {
        for (int index = 1; index <= builtInPieces::piecesPerSet; ++index) {
            juce::String error;
            const auto song = builtInPieces::readPiece(set, index, error);
            ASSERT_NE(song, nullptr) << error;
            std::array<int, 128> holder{}; // the channel holding each key, 0 when free
            for (const auto& e : song->events) {
                if (!e.message.isNoteOnOrOff())
                    continue;
                const auto key = static_cast<std::size_t>(e.message.getNoteNumber());
                const int channel = e.message.getChannel();
                const bool strike = e.message.isNoteOn();
                if (strike ? holder[key] != 0 : holder[key] != channel)
                    faults.push_back(builtInPieces::resourceName(set, index).toStdString() + " at " +
                                     std::to_string(e.timeSeconds) + " s: key " + std::to_string(key) +
                                     (strike ? " struck on channel " : " released on channel ") +
                                     std::to_string(channel) + ", held by " + std::to_string(holder[key]));
                holder[key] = strike ? channel : 0;
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}
