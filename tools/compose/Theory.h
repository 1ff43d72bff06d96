// Keys, scale steps and chords: the tonal vocabulary of the pieces.
//
// Melodies are written as diatonic steps of a key (step 0 is the tonic in the
// octave from middle C up, 7 steps to the octave) and only turned into MIDI note
// numbers at the end, so that a figure can be moved through a sequence or into a
// new key by adding steps. The minor mode is the natural minor, whose sixth and
// seventh degrees are raised where the harmony and the line ask for it (the leading
// tone over dominant harmony, the melodic minor rising to the tonic).
#pragma once

namespace compose {

inline int wrap(int a, int n)
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}

inline int floorDiv(int a, int n) { return (a - wrap(a, n)) / n; }

struct Key {
    int tonicPc = 0;     // pitch class of the tonic, 0 = C
    int tonicLetter = 0; // letter of the tonic, 0 = C, 1 = D, ... 6 = B
    bool minor = false;

    /** Semitones above the tonic of a degree 0..6 of the natural scale. */
    int semitoneOf(int degree) const;
    /** The key whose tonic is the given degree of this one, in the given mode. */
    Key onDegree(int degree, bool minorMode) const;
    /** Letter (0 = C .. 6 = B) of a step. */
    int letterOf(int step) const { return wrap(tonicLetter + step, 7); }
    /** MIDI note of a step with an alteration in semitones. */
    int pitchOf(int step, int alteration) const;
    /** MIDI key signature: number of sharps (positive) or flats (negative). */
    int sharps() const;
    bool operator==(const Key&) const = default;
};

struct Chord {
    int root = 0;           // degree 0..6 of the key
    bool dominant = false;  // in minor, the leading tone is raised in this chord
    bool sixth = false;     // first inversion wanted: the bass takes the third
    bool picardy = false;   // the final chord of a minor piece, with a major third

    bool contains(int step) const
    {
        const int d = wrap(step - root, 7);
        return d == 0 || d == 2 || d == 4;
    }
    bool isRoot(int step) const { return wrap(step - root, 7) == 0; }
    bool isThird(int step) const { return wrap(step - root, 7) == 2; }
    bool isFifth(int step) const { return wrap(step - root, 7) == 4; }
};

/** The harmony of one beat: the key it is in and its chord. */
struct Harmony {
    Key key;
    Chord chord;
};

constexpr int kNoStep = -1000;

/** Alteration in semitones (0 or +1) of a step in its harmonic context; `next` is the
    following note's step in the same key (kNoStep if none) and `nextRaised` whether
    that note is itself raised. */
int alterationOf(const Harmony& h, int step, int next, bool nextRaised);

/** MIDI note of a chord tone, which needs no melodic context. */
int chordTonePitch(const Harmony& h, int step);

/** True for the raised seventh degree heard as the leading tone of a dominant chord. */
bool isLeadingTone(const Harmony& h, int step);

/** Interval classes (0..11) that are consonant above the lowest voice, and between
    two upper voices (where the fourth is also allowed). */
bool consonantWithBass(int semitones);
bool consonantBetweenUpper(int semitones);
/** Perfect unisons, octaves and fifths, by interval class. */
inline bool perfectClass(int semitones) { return wrap(semitones, 12) == 0 || wrap(semitones, 12) == 7; }

} // namespace compose
