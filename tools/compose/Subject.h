// The subject: the short theme that every piece is built from.
//
// A subject is one bar of common time (four beats) or two bars of three-four (six
// beats), composed over a small harmonic skeleton in the home key (tonic first,
// then dominant or subdominant and back). The generator first chooses one
// structural chord tone per beat along a contour (an arch, a descent or a late
// climb), then fills each beat with a figure of the chosen rhythm: passing and
// neighbour notes between chord tones, leaps only between chord tones, and a
// preference for repeating its own opening figure in sequence. Steps are relative
// to the tonic, so the same subject sounds in any key and either mode.
#pragma once

#include "Figures.h"
#include "Rng.h"

#include <string>
#include <vector>

namespace compose {

struct FigureNote {
    int start = 0;   // sixteenths from the start of the figure
    int length = 1;  // sixteenths
    int step = 0;    // diatonic step relative to the tonic
};

struct Subject {
    std::vector<FigureNote> notes;
    std::vector<Chord> chords;          // the harmony of each beat, in any key
    std::vector<std::string> rhythms;   // rhythm name of each beat
    int beats = 4;
    int headBeats = 2;                  // the opening, over the tonic, used as the motif of episodes

    std::vector<FigureNote> head() const;
    int lowestStep() const;
    int highestStep() const;
};

Subject composeSubject(const Key& home, int beatsPerBar, Character character, Rng& rng);

} // namespace compose
