// The final verification of a finished piece.
//
// Counts what the rules forbid, over the whole score: parallel (and contrary)
// fifths and octaves between consecutive simultaneities of any two voices (the
// outer pair counted apart), dissonances struck on the beat that are not passing
// notes, cross relations, augmented, tritone and seventh leaps inside a voice, and
// notes outside the instrument's compass, MIDI 31 to 88. The composer keeps a piece
// only if every count is zero.
#pragma once

#include "Score.h"

#include <string>

namespace compose {

struct CheckReport {
    int outerParallels = 0;
    int innerParallels = 0;
    int beatDissonances = 0;
    int crossRelations = 0;
    int badLeaps = 0;
    int outOfCompass = 0;
    int notes = 0;
    int lowest = 127;
    int highest = 0;

    bool clean() const
    {
        return outerParallels == 0 && innerParallels == 0 && beatDissonances == 0 && crossRelations == 0 &&
               badLeaps == 0 && outOfCompass == 0;
    }
    std::string summary() const;
};

constexpr int kCompassLow = 31;
constexpr int kCompassHigh = 88;

CheckReport checkScore(const Score& score);

} // namespace compose
