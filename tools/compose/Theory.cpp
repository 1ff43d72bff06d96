#include "Theory.h"

namespace compose {

namespace {
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
constexpr int kLetterPc[7] = {0, 2, 4, 5, 7, 9, 11};
} // namespace

int Key::semitoneOf(int degree) const { return (minor ? kMinor : kMajor)[wrap(degree, 7)]; }

Key Key::onDegree(int degree, bool minorMode) const
{
    Key k;
    k.tonicPc = wrap(tonicPc + semitoneOf(degree), 12);
    k.tonicLetter = wrap(tonicLetter + degree, 7);
    k.minor = minorMode;
    return k;
}

int Key::pitchOf(int step, int alteration) const
{
    return 60 + tonicPc + 12 * floorDiv(step, 7) + semitoneOf(wrap(step, 7)) + alteration;
}

int Key::sharps() const
{
    // Count how the seven letters of the natural scale depart from the white keys.
    int total = 0;
    for (int d = 0; d < 7; ++d) {
        const int letter = letterOf(d);
        int diff = wrap(tonicPc + semitoneOf(d) - kLetterPc[letter], 12);
        if (diff > 6)
            diff -= 12;
        total += diff;
    }
    return total;
}

int alterationOf(const Harmony& h, int step, int next, bool nextRaised)
{
    if (!h.key.minor)
        return 0;
    const int degree = wrap(step, 7);
    if (degree == 2 && h.chord.picardy && h.chord.contains(step))
        return 1;
    if (degree == 6) {
        if (h.chord.dominant)
            return 1;
        // Rising to the tonic over the tonic chord: the melodic minor's leading tone.
        if (next == step + 1 && h.chord.root == 0)
            return 1;
        return 0;
    }
    if (degree == 5) {
        // The sixth is a chord tone of iv, VI and ii°, and stays natural there.
        if (h.chord.contains(step))
            return 0;
        if (next == step + 1 && nextRaised)
            return 1;
    }
    return 0;
}

int chordTonePitch(const Harmony& h, int step) { return h.key.pitchOf(step, alterationOf(h, step, kNoStep, false)); }

bool isLeadingTone(const Harmony& h, int step)
{
    return wrap(step, 7) == 6 && (h.chord.root == 4 || h.chord.root == 6) && (h.chord.dominant || !h.key.minor);
}

bool consonantWithBass(int semitones)
{
    const int c = wrap(semitones, 12);
    return c == 0 || c == 3 || c == 4 || c == 7 || c == 8 || c == 9;
}

bool consonantBetweenUpper(int semitones) { return consonantWithBass(semitones) || wrap(semitones, 12) == 5; }

} // namespace compose
