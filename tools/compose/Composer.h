// Composing one piece: the subject, the form, the fixed entries, then the free voices.
//
// The subject's entries and the motifs of the episodes are placed first, for the
// whole piece, so that every free voice is written knowing the material it leads
// into. The free voices are then written block by block, bass first (it carries the
// harmony), then the top voice, then the inner one. In an episode the free voices of
// its first unit are repeated a step lower in each later unit, as a true sequence,
// wherever the copy breaks no rule; in an entry the other voice takes up the
// countersubject heard against the answer, where it fits.
#pragma once

#include "Form.h"
#include "Score.h"
#include "Subject.h"

#include <cstdint>
#include <string>

namespace compose {

struct CatalogueEntry {
    int set = 0;            // 0: two voices, 1: three voices
    int index = 1;          // 1 .. 15
    std::string fileName;   // "invent1.mid"
    std::string title;
    Key key;
    int voices = 2;
    int beatsPerBar = 4;
    Character character = Character::Running;
    double tempoLow = 72.0; // quarter notes per minute
    double tempoHigh = 88.0;
    int ticksPerQuarter = 384;
};

struct Composition {
    Score score;
    Subject subject;
    FormPlan form;
    double quartersPerMinute = 80.0;
    int ruleBreaks = 0; // faults the free voices had to accept
};

Composition composePiece(const CatalogueEntry& entry, std::uint64_t attempt);

/** Playing time in seconds at the chosen tempo, with the closing ritardando. */
double durationSeconds(const Composition& c);

} // namespace compose
