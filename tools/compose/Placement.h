// Placing figures in the score: subjects and motifs as fixed entries, and copies of
// free material (a countersubject, a unit of an episode moved a step down), each note
// realised in the harmony of its beat. A copy is accepted only if it breaks no rule
// where it lands.
#pragma once

#include "Score.h"
#include "Subject.h"

#include <vector>

namespace compose {

/** MIDI pitches of a figure placed at `startUnit` with its steps moved by `stepShift`,
    each in the harmony of its beat. */
std::vector<int> realiseFigure(const Score& score, int startUnit, const std::vector<FigureNote>& notes, int stepShift);

/** The octave shift (in steps, a multiple of 7) that puts the figure inside the voice's
    range nearest its centre; returns false if no octave fits. */
bool chooseOctave(const Score& score, int voice, int startUnit, const std::vector<FigureNote>& notes, int stepShift,
                  int& octaveSteps);

/** Writes a figure as fixed material (a subject or motif entry). */
void placeFigure(Score& score, int voice, int startUnit, const std::vector<FigureNote>& notes, int stepShift,
                 bool fixed);

/** Places a copy of free material if it breaks no rule there; otherwise leaves the
    score unchanged and returns false. */
bool tryCopy(Score& score, int voice, int startUnit, const std::vector<FigureNote>& notes, int stepShift);

/** The notes of a voice between two units as a figure relative to `fromUnit`. */
std::vector<FigureNote> extractFigure(const Score& score, int voice, int fromUnit, int toUnit);

} // namespace compose
