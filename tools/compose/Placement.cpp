#include "Placement.h"

#include "Rules.h"

#include <algorithm>
#include <cmath>

namespace compose {

std::vector<int> realiseFigure(const Score& score, int startUnit, const std::vector<FigureNote>& notes, int stepShift)
{
    std::vector<int> pitches(notes.size(), -1);
    int next = kNoStep;
    bool nextRaised = false;
    Key nextKey;
    for (int i = static_cast<int>(notes.size()) - 1; i >= 0; --i) {
        const int unit = startUnit + notes[i].start;
        if (!score.inside(unit))
            continue;
        const Harmony& h = score.harmonyAtUnit(unit);
        const int step = notes[i].step + stepShift;
        const bool sameKey = next != kNoStep && nextKey == h.key;
        const int alteration = alterationOf(h, step, sameKey ? next : kNoStep, sameKey && nextRaised);
        pitches[i] = h.key.pitchOf(step, alteration);
        next = step;
        nextRaised = alteration > 0;
        nextKey = h.key;
    }
    return pitches;
}

bool chooseOctave(const Score& score, int voice, int startUnit, const std::vector<FigureNote>& notes, int stepShift,
                  int& octaveSteps)
{
    const VoiceRange& r = score.ranges[voice];
    double bestDistance = 1e18;
    bool found = false;
    for (int octave = -4; octave <= 4; ++octave) {
        const std::vector<int> pitches = realiseFigure(score, startUnit, notes, stepShift + 7 * octave);
        bool fits = true;
        double sum = 0.0;
        for (int p : pitches) {
            fits = fits && p >= r.low && p <= r.high;
            sum += p;
        }
        if (!fits || pitches.empty())
            continue;
        const double distance = std::abs(sum / pitches.size() - r.centre);
        if (distance < bestDistance) {
            bestDistance = distance;
            octaveSteps = 7 * octave;
            found = true;
        }
    }
    return found;
}

void placeFigure(Score& score, int voice, int startUnit, const std::vector<FigureNote>& notes, int stepShift, bool fixed)
{
    const std::vector<int> pitches = realiseFigure(score, startUnit, notes, stepShift);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int unit = startUnit + notes[i].start;
        if (score.inside(unit))
            score.put(voice, unit, notes[i].length, pitches[i], notes[i].step + stepShift, fixed);
    }
}

bool tryCopy(Score& score, int voice, int startUnit, const std::vector<FigureNote>& notes, int stepShift)
{
    if (notes.empty())
        return false;
    const VoiceRange& r = score.ranges[voice];
    const std::vector<int> pitches = realiseFigure(score, startUnit, notes, stepShift);
    for (int p : pitches)
        if (p < r.low || p > r.high)
            return false;
    int endUnit = startUnit;
    for (const FigureNote& n : notes)
        endUnit = std::max(endUnit, startUnit + n.start + n.length);
    for (int u = startUnit; u < endUnit; ++u)
        if (score.cells[voice][u].fixed || score.sounding(voice, u))
            return false;

    // The melody where it joins what comes before and after.
    std::vector<LineNote> line;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Harmony& h = score.harmonyAtUnit(startUnit + notes[i].start);
        const int step = notes[i].step + stepShift;
        line.push_back({pitches[i], h.key.letterOf(step), notes[i].length, h.chord.contains(step)});
    }
    LineNote before, after;
    const bool hasBefore = score.sounding(voice, startUnit - 1);
    if (hasBefore) {
        const Cell& c = score.cells[voice][startUnit - 1];
        before = {c.pitch, c.letter, 2, true};
    }
    const bool hasAfter = score.attack(voice, endUnit);
    if (hasAfter) {
        const Cell& c = score.cells[voice][endUnit];
        after = {c.pitch, c.letter, 2, true};
    }
    double cost = melodicCost(hasBefore ? &before : nullptr, line, hasAfter ? &after : nullptr);
    if (cost >= kHard)
        return false;
    placeFigure(score, voice, startUnit, notes, stepShift, false);
    cost += contrapuntalCost(score, voice, startUnit, endUnit);
    if (cost >= kHard) {
        score.clear(voice, startUnit, endUnit);
        return false;
    }
    return true;
}

std::vector<FigureNote> extractFigure(const Score& score, int voice, int fromUnit, int toUnit)
{
    std::vector<FigureNote> out;
    for (int u = fromUnit; u < toUnit; ++u) {
        if (!score.attack(voice, u))
            continue;
        const int end = std::min(score.noteEnd(voice, u), toUnit);
        out.push_back({u - fromUnit, end - u, score.cells[voice][u].step});
    }
    return out;
}

} // namespace compose
