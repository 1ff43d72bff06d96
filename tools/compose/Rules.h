// Voice-leading rules, as costs: the melodic rules of a single line and the
// contrapuntal rules between a voice and the others in the score.
//
// A rule that must never be broken (parallel fifths or octaves, a dissonance struck
// on the beat, an unprepared dissonance, voices crossing, an augmented step or a
// tritone leap in a line, a cross relation) adds kHard; lesser faults add small
// costs that the search trades against each other. The generator scores candidate
// figures with these rules; the checker counts what is left in the finished piece.
#pragma once

#include "Score.h"

#include <vector>

namespace compose {

constexpr double kHard = 1000.0;

struct LineNote {
    int pitch = 0;
    int letter = 0;
    int length = 1;  // in sixteenths
    bool chordTone = true;
};

/** Signed diatonic size of the interval between two notes (0 unison, 1 second, ...),
    from their letters and pitches. */
int genericInterval(const LineNote& a, const LineNote& b);

/** Melodic cost of `notes` joined to the note before (may be null) and after (may be null). */
double melodicCost(const LineNote* before, const std::vector<LineNote>& notes, const LineNote* after);

/** Contrapuntal cost of voice `voice` over units [from, to] against every other voice:
    crossing, dissonance treatment, consecutive perfect intervals and cross relations. */
double contrapuntalCost(const Score& score, int voice, int from, int to);

/** A note held into `unit` (struck earlier) that then falls by a step: a suspension,
    whose dissonance on the beat is prepared and resolved. */
bool isSuspension(const Score& score, int voice, int unit);

/** True if the two voices move into the same perfect interval class from one
    simultaneity to the next with both voices changing pitch. */
inline bool consecutivePerfect(int upper1, int lower1, int upper2, int lower2)
{
    if (upper1 == upper2 || lower1 == lower2)
        return false;
    const int a = wrap(upper1 - lower1, 12);
    const int b = wrap(upper2 - lower2, 12);
    return a == b && (a == 0 || a == 7);
}

} // namespace compose
