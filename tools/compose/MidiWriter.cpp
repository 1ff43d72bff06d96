#include "MidiWriter.h"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void putVariable(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

} // namespace

void MidiTrack::meta(std::uint32_t tick, std::uint8_t type, const std::vector<std::uint8_t>& data)
{
    MidiEvent e;
    e.tick = tick;
    e.bytes = {0xFF, type};
    putVariable(e.bytes, static_cast<std::uint32_t>(data.size()));
    e.bytes.insert(e.bytes.end(), data.begin(), data.end());
    events.push_back(std::move(e));
}

void MidiTrack::text(std::uint32_t tick, std::uint8_t type, const std::string& s)
{
    meta(tick, type, std::vector<std::uint8_t>(s.begin(), s.end()));
}

void MidiTrack::tempo(std::uint32_t tick, double quartersPerMinute)
{
    const auto micros = static_cast<std::uint32_t>(std::lround(60000000.0 / quartersPerMinute));
    meta(tick, 0x51,
         {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)});
}

void MidiTrack::channel(std::uint32_t tick, std::uint8_t status, std::uint8_t a, std::uint8_t b)
{
    events.push_back({tick, {status, a, b}});
}

void MidiTrack::channel(std::uint32_t tick, std::uint8_t status, std::uint8_t a)
{
    events.push_back({tick, {status, a}});
}

namespace {

int rank(const MidiEvent& e)
{
    if (e.bytes[0] == 0xFF)
        return 0; // meta first: tempo and signatures before the notes they govern
    const std::uint8_t kind = e.bytes[0] & 0xF0;
    const bool off = kind == 0x80 || (kind == 0x90 && e.bytes[2] == 0);
    if (off)
        return 1;
    return kind == 0x90 ? 3 : 2; // controllers and programs before note-ons
}

} // namespace

std::vector<std::uint8_t> encodeMidiFile(int ticksPerQuarter, std::vector<MidiTrack> tracks)
{
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    put32(out, 6);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(tracks.size()));
    put16(out, static_cast<std::uint32_t>(ticksPerQuarter));
    for (MidiTrack& track : tracks) {
        std::stable_sort(track.events.begin(), track.events.end(), [](const MidiEvent& a, const MidiEvent& b) {
            return a.tick != b.tick ? a.tick < b.tick : rank(a) < rank(b);
        });
        std::vector<std::uint8_t> body;
        std::uint32_t now = 0;
        std::uint8_t running = 0;
        for (const MidiEvent& e : track.events) {
            putVariable(body, e.tick - now);
            now = e.tick;
            if (e.bytes[0] == 0xFF) {
                running = 0; // a meta event cancels running status
                body.insert(body.end(), e.bytes.begin(), e.bytes.end());
                continue;
            }
            const bool sameStatus = e.bytes[0] == running;
            running = e.bytes[0];
            body.insert(body.end(), e.bytes.begin() + (sameStatus ? 1 : 0), e.bytes.end());
        }
        putVariable(body, 0);
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

} // namespace compose
