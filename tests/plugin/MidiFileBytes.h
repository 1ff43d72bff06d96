#pragma once
// Hand-made standard MIDI files for the player's tests: a few bytes each, written out
// explicitly (header, track chunks, delta times, running status where a test wants it),
// so that every fixture shows exactly what the reader is given.

#include "midi/MidiFilePlayer.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace midibytes {

using Bytes = std::vector<std::uint8_t>;

/// A variable-length quantity, as delta times and meta lengths are written.
inline Bytes vlq(std::uint32_t v)
{
    Bytes groups;
    do {
        groups.insert(groups.begin(), static_cast<std::uint8_t>(v & 0x7F));
        v >>= 7;
    } while (v != 0);
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        groups[i] |= 0x80;
    return groups;
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline void put32(Bytes& to, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        to.push_back(static_cast<std::uint8_t>(v >> s));
}

/// The body of a track: events appended with their delta time in ticks.
struct Track {
    Bytes body;

    Track& event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes)
    {
        append(body, vlq(delta));
        body.insert(body.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Track& on(std::uint32_t delta, int key, int velocity = 100, int channel = 1)
    {
        return event(delta, {static_cast<std::uint8_t>(0x90 | (channel - 1)), static_cast<std::uint8_t>(key),
                             static_cast<std::uint8_t>(velocity)});
    }
    Track& off(std::uint32_t delta, int key, int channel = 1)
    {
        return event(delta, {static_cast<std::uint8_t>(0x80 | (channel - 1)), static_cast<std::uint8_t>(key), 64});
    }
    Track& tempo(std::uint32_t delta, std::uint32_t microsPerQuarter)
    {
        return event(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
                             static_cast<std::uint8_t>(microsPerQuarter >> 8), static_cast<std::uint8_t>(microsPerQuarter)});
    }
    Track& end(std::uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
};

/// "MTrk", the length (the body's own unless `declaredLength` says otherwise), the body.
inline Bytes chunk(const Track& t, std::int64_t declaredLength = -1)
{
    Bytes out = {'M', 'T', 'r', 'k'};
    put32(out, static_cast<std::uint32_t>(declaredLength >= 0 ? declaredLength : static_cast<std::int64_t>(t.body.size())));
    append(out, t.body);
    return out;
}

/// "MThd", length 6, format, the number of tracks the file announces, division (ticks per
/// quarter note, or an SMPTE code when its top bit is set).
inline Bytes header(int format, int trackCount, std::uint16_t division)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0,
            static_cast<std::uint8_t>(trackCount), static_cast<std::uint8_t>(division >> 8),
            static_cast<std::uint8_t>(division)};
}

/// A whole file: the header, then the tracks.
inline Bytes file(int format, std::uint16_t division, std::initializer_list<Track> tracks)
{
    Bytes out = header(format, static_cast<int>(tracks.size()), division);
    for (const Track& t : tracks)
        append(out, chunk(t));
    return out;
}

inline std::shared_ptr<const MidiFilePlayer::Song> read(const Bytes& bytes, juce::String& error,
                                                        const juce::String& name = "test.mid")
{
    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    return MidiFilePlayer::readSong(stream, name, error);
}

}  // namespace midibytes
