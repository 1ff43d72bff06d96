#include "tuning/MidiTuning.h"

#include <cmath>

namespace cbx {

namespace {

enum class Kind { none, singleNote, octave1, octave2 };

struct Parsed {
    Kind kind = Kind::none;
    const std::uint8_t* body = nullptr;  // the entries (after the count or the channel mask)
    int entries = 0;                     // single note: the count
};

// Checks the frame and returns where the entries lie. The data bytes (all of them, up to
// an F7 or the end) must be below 80h and exactly as many as the message says.
Parsed parse(const std::uint8_t* data, int size) noexcept {
    Parsed p;
    if (data == nullptr || size < 6 || data[0] != 0xf0) return p;
    int end = size;
    if (data[end - 1] == 0xf7) --end;
    for (int i = 1; i < end; ++i)
        if (data[i] & 0x80) return p;
    const std::uint8_t universal = data[1];
    if ((universal != 0x7e && universal != 0x7f) || data[3] != 0x08) return p;
    const std::uint8_t sub = data[4];
    if (sub == 0x02 && universal == 0x7f && end >= 7) {
        p.entries = data[6];
        p.body = data + 7;
        if (end - 7 != 4 * p.entries) return p;
        p.kind = Kind::singleNote;
    } else if (sub == 0x07 && universal == 0x7e && end >= 8) {
        p.entries = data[7];
        p.body = data + 8;
        if (end - 8 != 4 * p.entries) return p;
        p.kind = Kind::singleNote;
    } else if (sub == 0x08 && end == 8 + 12) {
        p.body = data + 8;
        p.kind = Kind::octave1;
    } else if (sub == 0x09 && end == 8 + 24) {
        p.body = data + 8;
        p.kind = Kind::octave2;
    }
    return p;
}

}  // namespace

bool MidiTuning::isTuningMessage(const std::uint8_t* data, int size) noexcept {
    return parse(data, size).kind != Kind::none;
}

bool MidiTuning::apply(const std::uint8_t* data, int size) noexcept {
    const Parsed p = parse(data, size);
    switch (p.kind) {
        case Kind::none:
            return false;
        case Kind::singleNote:
            for (int e = 0; e < p.entries; ++e) {
                const std::uint8_t* entry = p.body + 4 * e;
                if (entry[1] == 0x7f && entry[2] == 0x7f && entry[3] == 0x7f) continue;  // "no change"
                const double semitones = entry[1] + ((entry[2] << 7) | entry[3]) / 16384.0;
                keyHz[entry[0]] = 440.0 * std::exp2((semitones - 69.0) / 12.0);
                anyNote = true;
            }
            return true;
        case Kind::octave1:
            for (int c = 0; c < 12; ++c) classCents[static_cast<std::size_t>(c)] = p.body[c] - 64.0;
            octaveActive = true;
            return true;
        case Kind::octave2:
            for (int c = 0; c < 12; ++c) {
                const int value = (p.body[2 * c] << 7) | p.body[2 * c + 1];
                classCents[static_cast<std::size_t>(c)] = (value - 8192) * (100.0 / 8192.0);
            }
            octaveActive = true;
            return true;
    }
    return false;
}

void MidiTuning::clear() noexcept {
    keyHz.fill(0.0);
    classCents.fill(0.0);
    octaveActive = false;
    anyNote = false;
}

}  // namespace cbx
