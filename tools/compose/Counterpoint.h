// Writing a free voice against the voices already in the score.
//
// This is species counterpoint with a keyboard player's figuration. First a
// structural tone is chosen for every beat by dynamic programming: a chord tone,
// consonant with the other voices (above the bass: thirds, sixths, fifths and
// octaves), with no parallel perfect intervals from beat to beat, the bass on the
// root or (for sixth chords) the third, leading tones resolved, small melodic moves
// preferred. Then each beat is filled with a figure whose rhythm complements the
// other voices (quarters and eighths against running sixteenths, sixteenths where
// the others are still) and whose notes pass, turn and arpeggiate between the
// structural tones. Every candidate figure is scored with the melodic and
// contrapuntal rules; a beat that has no faultless figure bans its structural tone
// and the rest of the span is planned again.
#pragma once

#include "Rules.h"
#include "Subject.h"

#include <vector>

namespace compose {

struct Style {
    Character character = Character::Running;
    const Subject* subject = nullptr; // its figures are preferred, for motivic unity
};

struct FreeSpan {
    int voice = 0;
    int fromBeat = 0;
    int toBeat = 0;     // one past the last beat
    bool hold = false;  // one sustained note through the span (the final chord)
};

/** Writes a free voice over a span; returns the number of rule breaks it had to accept. */
int writeFreeVoice(Score& score, const FreeSpan& span, const Style& style, Rng& rng);

} // namespace compose
