// The score being composed: a grid of sixteenth notes per voice, with the harmony
// of every beat.
//
// A cell holds the pitch sounding in a voice during one sixteenth (or nothing, a
// rest), whether a note starts there, and the note's diatonic step and letter in
// the key of the beat where it starts (the letter is what the cross-relation check
// compares). Voice 0 is the highest; the last voice is the bass. Cells marked
// `fixed` belong to a subject or motif entry and are never rewritten.
#pragma once

#include "Theory.h"

#include <vector>

namespace compose {

constexpr int kUnitsPerBeat = 4; // sixteenths per quarter-note beat

struct Cell {
    int pitch = -1; // MIDI note, -1 = rest
    int step = 0;   // diatonic step in the key of the note's first beat
    int letter = 0;
    bool attack = false;
    bool fixed = false;
};

struct VoiceRange {
    int low = 0;
    int high = 0;
    int centre = 0;
};

struct Note {
    int start = 0;
    int length = 0;
    int pitch = 0;
};

struct Score {
    int beatsPerBar = 4;
    int voiceCount = 2;
    std::vector<Harmony> harmony;          // one per beat
    std::vector<std::vector<Cell>> cells;  // [voice][sixteenth]
    std::vector<VoiceRange> ranges;

    int beats() const { return static_cast<int>(harmony.size()); }
    int units() const { return beats() * kUnitsPerBeat; }
    void resize(int beatCount)
    {
        harmony.resize(beatCount);
        cells.assign(voiceCount, std::vector<Cell>(beatCount * kUnitsPerBeat));
    }

    const Harmony& harmonyAtUnit(int unit) const { return harmony[unit / kUnitsPerBeat]; }
    bool inside(int unit) const { return unit >= 0 && unit < units(); }
    int pitch(int voice, int unit) const { return inside(unit) ? cells[voice][unit].pitch : -1; }
    bool attack(int voice, int unit) const { return inside(unit) && cells[voice][unit].attack; }
    bool sounding(int voice, int unit) const { return pitch(voice, unit) >= 0; }

    /** Writes a note; `step` is in the key of the beat where it starts. */
    void put(int voice, int start, int length, int notePitch, int step, bool isFixed)
    {
        const Key& key = harmonyAtUnit(start).key;
        for (int u = start; u < start + length && u < units(); ++u) {
            Cell& c = cells[voice][u];
            c.pitch = notePitch;
            c.step = step;
            c.letter = key.letterOf(step);
            c.attack = u == start;
            c.fixed = isFixed;
        }
    }

    void clear(int voice, int from, int to)
    {
        for (int u = from; u < to && u < units(); ++u)
            cells[voice][u] = Cell{};
    }

    /** First unit of the note sounding at `unit` (or `unit` itself for a rest). */
    int noteStart(int voice, int unit) const
    {
        int u = unit;
        while (u > 0 && sounding(voice, u) && !attack(voice, u))
            --u;
        return u;
    }

    /** One past the last unit of the note sounding at `unit`. */
    int noteEnd(int voice, int unit) const
    {
        int u = unit + 1;
        while (u < units() && sounding(voice, u) && !attack(voice, u))
            ++u;
        return u;
    }

    /** Pitch of the note before the one sounding at `unit`, if it follows without a rest. */
    int previousPitch(int voice, int unit) const { return pitch(voice, noteStart(voice, unit) - 1); }
    /** Pitch of the note after the one sounding at `unit`, if it follows without a rest. */
    int nextPitch(int voice, int unit) const { return pitch(voice, noteEnd(voice, unit)); }

    /** The lowest sounding pitch at a unit, or -1. */
    int lowestPitch(int unit) const
    {
        int low = -1;
        for (int v = 0; v < voiceCount; ++v) {
            const int p = pitch(v, unit);
            if (p >= 0 && (low < 0 || p < low))
                low = p;
        }
        return low;
    }

    std::vector<Note> notes(int voice) const
    {
        std::vector<Note> out;
        for (int u = 0; u < units(); ++u) {
            if (!attack(voice, u))
                continue;
            out.push_back({u, noteEnd(voice, u) - u, pitch(voice, u)});
        }
        return out;
    }
};

} // namespace compose
