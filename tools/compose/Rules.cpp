#include "Rules.h"

#include <cmath>
#include <cstdlib>

namespace compose {

int genericInterval(const LineNote& a, const LineNote& b)
{
    const int semis = b.pitch - a.pitch;
    const int letters = wrap(b.letter - a.letter, 7);
    // The generic size with the right letter distance that best matches the semitones.
    const double estimate = semis * 7.0 / 12.0;
    int best = letters;
    double bestError = 1e9;
    for (int octave = -3; octave <= 3; ++octave) {
        const int g = letters + 7 * octave;
        const double error = std::abs(g - estimate);
        if (error < bestError) {
            bestError = error;
            best = g;
        }
    }
    return best;
}

namespace {

double repeatCost(int length)
{
    if (length <= 1)
        return 5.0;
    if (length <= 2)
        return 2.0;
    return 0.8;
}

// Cost of one melodic interval taken on its own.
double intervalCost(const LineNote& a, const LineNote& b)
{
    const int semis = std::abs(b.pitch - a.pitch);
    const int g = std::abs(genericInterval(a, b));
    if (g == 0)
        return semis == 0 ? repeatCost(a.length) : 20.0; // chromatic inflection
    if (g == 1 && semis == 3)
        return kHard; // augmented second
    if (g == 2 && semis == 2)
        return kHard; // diminished third
    if (semis == 6 || semis > 12 || g == 6 || (g > 7))
        return kHard; // tritone, sevenths, beyond the octave
    switch (g) {
    case 1: return 0.0;
    case 2: return 0.5;
    case 3: return 1.1;
    case 4: return 1.5;
    case 5: return 3.0;
    default: return 2.0; // octave
    }
}

int sign(int x) { return (x > 0) - (x < 0); }

} // namespace

double melodicCost(const LineNote* before, const std::vector<LineNote>& notes, const LineNote* after)
{
    // The whole line: before, notes..., after.
    std::vector<LineNote> line;
    line.reserve(notes.size() + 2);
    const int first = before ? 1 : 0;
    if (before)
        line.push_back(*before);
    line.insert(line.end(), notes.begin(), notes.end());
    if (after)
        line.push_back(*after);
    const int last = first + static_cast<int>(notes.size()); // one past the candidate

    double cost = 0.0;
    for (int i = 1; i < static_cast<int>(line.size()); ++i)
        if (i >= first && i <= last)
            cost += intervalCost(line[i - 1], line[i]);

    // Non-chord tones are passing or neighbour notes: stepped into and out of.
    for (int i = first; i < last; ++i) {
        if (line[i].chordTone)
            continue;
        const bool stepIn = i > 0 && std::abs(genericInterval(line[i - 1], line[i])) == 1;
        const bool hasNext = i + 1 < static_cast<int>(line.size());
        const bool stepOut = hasNext && std::abs(genericInterval(line[i], line[i + 1])) == 1;
        if (!stepIn || (hasNext && !stepOut))
            cost += kHard;
        else if (!hasNext)
            cost += 2.0;
    }

    // A leap of a fourth or more turns back; leaps in one direction outline a chord at most.
    int turns = 0;
    for (int i = 2; i < static_cast<int>(line.size()); ++i) {
        if (i < first + 1 || i > last + 1)
            continue;
        const int g1 = genericInterval(line[i - 2], line[i - 1]);
        const int g2 = genericInterval(line[i - 1], line[i]);
        if (sign(g1) != 0 && sign(g2) != 0 && sign(g1) != sign(g2))
            ++turns;
        if (std::abs(g1) >= 3 && sign(g1) == sign(g2))
            cost += 2.5;
        else if (std::abs(g1) >= 3 && std::abs(g2) == 1)
            cost -= 0.3;
        if (std::abs(g1) >= 2 && std::abs(g2) >= 2 && sign(g1) == sign(g2))
            cost += 1.2;
    }
    if (turns > 2)
        cost += 0.8 * (turns - 2);
    return cost;
}

namespace {

// A note moves by step into and out of its place (a passing or neighbour note).
bool movesByStep(const Score& s, int voice, int unit)
{
    const int p = s.pitch(voice, unit);
    const int before = s.previousPitch(voice, unit);
    const int after = s.nextPitch(voice, unit);
    auto near = [p](int q) { return q >= 0 && std::abs(q - p) >= 1 && std::abs(q - p) <= 2; };
    if (!near(before))
        return false;
    return after < 0 || near(after);
}

} // namespace

bool isSuspension(const Score& s, int voice, int unit)
{
    if (s.attack(voice, unit) || !s.sounding(voice, unit))
        return false;
    const int p = s.pitch(voice, unit);
    const int after = s.nextPitch(voice, unit);
    return after >= 0 && p - after >= 1 && p - after <= 2;
}

namespace {

bool dissonantPair(const Score& s, int unit, int a, int b)
{
    const int bass = s.lowestPitch(unit);
    const int low = a < b ? a : b;
    const int interval = std::abs(a - b);
    if (low == bass)
        return !consonantWithBass(interval);
    if (consonantBetweenUpper(interval))
        return false;
    // A tritone between upper voices inside a diminished or dominant chord is fine.
    if (wrap(interval, 12) == 6) {
        const Harmony& h = s.harmonyAtUnit(unit);
        const bool dominantChord = h.chord.root == 4 || h.chord.root == 6 || (h.chord.root == 1 && h.key.minor);
        return !dominantChord;
    }
    return true;
}

} // namespace

double contrapuntalCost(const Score& s, int v, int from, int to)
{
    double cost = 0.0;
    const int end = to < s.units() - 1 ? to : s.units() - 1;
    for (int o = 0; o < s.voiceCount; ++o) {
        if (o == v)
            continue;
        const bool outerPair = (v == 0 && o == s.voiceCount - 1) || (o == 0 && v == s.voiceCount - 1);
        // The simultaneity just before the window, to join the first one inside to it.
        int prevUnit = -1;
        for (int u = from - 1; u >= 0 && u >= from - 2 * kUnitsPerBeat; --u) {
            if (s.sounding(v, u) && s.sounding(o, u) && (s.attack(v, u) || s.attack(o, u))) {
                prevUnit = u;
                break;
            }
        }
        for (int u = from; u <= end; ++u) {
            const int pv = s.pitch(v, u);
            const int po = s.pitch(o, u);
            if (pv < 0 || po < 0)
                continue;
            const bool vAttack = s.attack(v, u);
            const bool oAttack = s.attack(o, u);
            if ((o < v && po < pv) || (o > v && po > pv))
                cost += kHard; // voices crossed
            else if (po == pv && vAttack)
                cost += 4.0;   // unison
            if (!vAttack && !oAttack)
                continue;
            const Cell& cv = s.cells[v][u];
            const Cell& co = s.cells[o][u];
            if (cv.letter == co.letter && wrap(pv - po, 12) != 0)
                cost += kHard; // cross relation: the same letter with two accidentals
            if (vAttack) {
                // False relation: the other voice has just sounded this letter with another accidental.
                const int before = s.noteStart(o, u) - 1;
                if (before >= 0 && before >= u - 2 && s.sounding(o, before) && s.cells[o][before].letter == cv.letter &&
                    wrap(s.pitch(o, before) - pv, 12) != 0)
                    cost += 5.0;
            }

            if (dissonantPair(s, u, pv, po)) {
                const bool onBeat = u % kUnitsPerBeat == 0;
                if (vAttack && !oAttack && isSuspension(s, o, u)) {
                    cost += 0.5; // moving under another voice's suspension
                } else if (vAttack) {
                    if (onBeat)
                        cost += kHard;
                    else if (!movesByStep(s, v, u) && !(oAttack && movesByStep(s, o, u)))
                        cost += kHard;
                    else
                        cost += 0.3;
                } else if (isSuspension(s, v, u)) {
                    cost += 0.0; // this voice's own suspension, resolved by step downwards
                } else {
                    cost += movesByStep(s, o, u) ? 0.5 : 15.0;
                    if (onBeat)
                        cost += 8.0;
                }
            }

            if (prevUnit >= 0) {
                const int pv1 = s.pitch(v, prevUnit);
                const int po1 = s.pitch(o, prevUnit);
                const int upper1 = o < v ? po1 : pv1, lower1 = o < v ? pv1 : po1;
                const int upper2 = o < v ? po : pv, lower2 = o < v ? pv : po;
                if (consecutivePerfect(upper1, lower1, upper2, lower2))
                    cost += kHard;
                // Perfect intervals on successive beats, with figuration between, still sound parallel.
                if (u % kUnitsPerBeat == 0 && u >= kUnitsPerBeat) {
                    const int b = u - kUnitsPerBeat;
                    const int pvb = s.pitch(v, b), pob = s.pitch(o, b);
                    if (pvb >= 0 && pob >= 0 && b != prevUnit) {
                        const int ub = o < v ? pob : pvb, lb = o < v ? pvb : pob;
                        if (consecutivePerfect(ub, lb, upper2, lower2))
                            cost += outerPair ? 30.0 : 12.0;
                    }
                }
            }
            prevUnit = u;
        }
    }
    return cost;
}

} // namespace compose
