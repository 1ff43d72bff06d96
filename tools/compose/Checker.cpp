#include "Checker.h"

#include "Rules.h"

#include <cstdlib>
#include <sstream>

namespace compose {

std::string CheckReport::summary() const
{
    std::ostringstream out;
    out << "parallels outer " << outerParallels << " inner " << innerParallels << ", beat dissonances "
        << beatDissonances << ", cross relations " << crossRelations << ", bad leaps " << badLeaps
        << ", outside compass " << outOfCompass;
    return out.str();
}

namespace {

bool soundsThrough(const Score& s, int voice, int from, int to)
{
    for (int u = from; u <= to; ++u)
        if (!s.sounding(voice, u))
            return false;
    return true;
}

bool passing(const Score& s, int voice, int unit)
{
    const int p = s.pitch(voice, unit);
    const int before = s.previousPitch(voice, unit);
    const int after = s.nextPitch(voice, unit);
    auto step = [p](int q) { return q >= 0 && std::abs(q - p) >= 1 && std::abs(q - p) <= 2; };
    return step(before) && step(after);
}

} // namespace

CheckReport checkScore(const Score& s)
{
    CheckReport r;
    for (int v = 0; v < s.voiceCount; ++v) {
        const std::vector<Note> notes = s.notes(v);
        r.notes += static_cast<int>(notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const int p = notes[i].pitch;
            r.lowest = p < r.lowest ? p : r.lowest;
            r.highest = p > r.highest ? p : r.highest;
            if (p < kCompassLow || p > kCompassHigh)
                ++r.outOfCompass;
            if (i == 0 || notes[i - 1].start + notes[i - 1].length != notes[i].start)
                continue;
            const Cell& a = s.cells[v][notes[i - 1].start];
            const Cell& b = s.cells[v][notes[i].start];
            const int g = std::abs(genericInterval({a.pitch, a.letter, 1, true}, {b.pitch, b.letter, 1, true}));
            const int semis = std::abs(b.pitch - a.pitch);
            if (semis == 6 || semis > 12 || g == 6 || (g == 1 && semis == 3) || (g == 2 && semis == 2))
                ++r.badLeaps;
        }
    }

    for (int a = 0; a < s.voiceCount; ++a) {
        for (int b = a + 1; b < s.voiceCount; ++b) {
            const bool outer = a == 0 && b == s.voiceCount - 1;
            int previous = -1;
            for (int u = 0; u < s.units(); ++u) {
                const int pa = s.pitch(a, u), pb = s.pitch(b, u);
                if (pa < 0 || pb < 0) {
                    previous = -1;
                    continue;
                }
                if (!s.attack(a, u) && !s.attack(b, u))
                    continue;
                if (s.cells[a][u].letter == s.cells[b][u].letter && wrap(pa - pb, 12) != 0)
                    ++r.crossRelations;
                if (previous >= 0 && soundsThrough(s, a, previous, u) && soundsThrough(s, b, previous, u) &&
                    consecutivePerfect(s.pitch(a, previous), s.pitch(b, previous), pa, pb))
                    ++(outer ? r.outerParallels : r.innerParallels);
                previous = u;

                if (u % kUnitsPerBeat != 0)
                    continue;
                const int bass = s.lowestPitch(u);
                const int low = pa < pb ? pa : pb;
                const int interval = std::abs(pa - pb);
                bool dissonant = low == bass ? !consonantWithBass(interval) : !consonantBetweenUpper(interval);
                if (dissonant && low != bass && wrap(interval, 12) == 6)
                    dissonant = false; // tritone between upper voices of a diminished or dominant chord
                if (!dissonant)
                    continue;
                const bool excused = (s.attack(a, u) && passing(s, a, u)) || (s.attack(b, u) && passing(s, b, u)) ||
                                     isSuspension(s, a, u) || isSuspension(s, b, u);
                if (!excused)
                    ++r.beatDissonances;
            }
        }
    }
    return r;
}

} // namespace compose
