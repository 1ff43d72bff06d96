// A minimal standard MIDI file writer: format 1, one track per list of events,
// variable-length delta times and running status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compose {

struct MidiEvent {
    std::uint32_t tick = 0;
    std::vector<std::uint8_t> bytes; // status byte first; meta events start with 0xFF
};

struct MidiTrack {
    std::vector<MidiEvent> events;

    void meta(std::uint32_t tick, std::uint8_t type, const std::vector<std::uint8_t>& data);
    void text(std::uint32_t tick, std::uint8_t type, const std::string& s);
    void tempo(std::uint32_t tick, double quartersPerMinute);
    void channel(std::uint32_t tick, std::uint8_t status, std::uint8_t a, std::uint8_t b);
    void channel(std::uint32_t tick, std::uint8_t status, std::uint8_t a);
};

/** The bytes of a format 1 file. Events of a track are ordered by tick, note-offs
    first at equal ticks, so that a key released and struck again is released first. */
std::vector<std::uint8_t> encodeMidiFile(int ticksPerQuarter, std::vector<MidiTrack> tracks);

} // namespace compose
