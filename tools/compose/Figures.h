// Beat rhythms and the realisation of short figures.
//
// Every beat of a line is one figure: a rhythm of sixteenths ("1111" four
// sixteenths, "211" an eighth and two sixteenths, "22" two eighths, "4" a quarter,
// "31" dotted eighth and sixteenth, "r111" a sixteenth rest and three sixteenths)
// filled with diatonic steps, the first of which is the beat's structural tone.
#pragma once

#include "Theory.h"

#include <string>
#include <vector>

namespace compose {

enum class Character {
    Running,   // sixteenth-note motion, quick
    Cantabile  // eighth-note motion, singing and slower
};

struct BeatRhythm {
    std::string name;
    int rest = 0;                 // sixteenths of rest before the first note
    std::vector<int> lengths;     // note lengths in sixteenths, summing with rest to a beat
};

BeatRhythm rhythmNamed(const std::string& name);

/** Rhythms of a whole line, one name per beat separated by blanks: "r111 1111 22 22". */
std::vector<BeatRhythm> rhythmLine(const std::string& names);

/** MIDI pitches of `steps` in one beat's harmony, each note's alteration depending on
    the note after it (`nextStep` after the last one, kNoStep if unknown). */
std::vector<int> realiseSteps(const Harmony& h, const std::vector<int>& steps, int nextStep);

/** A rhythm a free voice may take for a beat, with how idiomatic it is for the
    character (lower is more so). */
struct RhythmOption {
    const char* name;
    double preference;
};

const std::vector<RhythmOption>& rhythmOptions(Character character);

/** The sixteenths of a beat where a rhythm strikes, as a bit mask. */
int attackMask(const BeatRhythm& rhythm);

/** Cost of a rhythm (`mask`) against the other voices' strikes in the beat (`others`):
    together the voices keep the pulse of sixteenths going (eighths in a singing piece),
    and a free voice rarely doubles another's rhythm. */
double rhythmCost(Character character, int mask, int others);

/** Calls `visit(steps)` for every contour of `count` steps that starts at `first` and
    moves at most `maxMove` steps from note to note. */
template <class Visit>
void forEachContour(int first, int count, int maxMove, Visit&& visit)
{
    std::vector<int> steps(count, first);
    if (count <= 1) {
        visit(steps);
        return;
    }
    std::vector<int> move(count - 1, -maxMove);
    while (true) {
        for (int i = 1; i < count; ++i)
            steps[i] = steps[i - 1] + move[i - 1];
        visit(steps);
        int k = count - 2;
        while (k >= 0 && move[k] == maxMove) {
            move[k] = -maxMove;
            --k;
        }
        if (k < 0)
            return;
        ++move[k];
    }
}

} // namespace compose
