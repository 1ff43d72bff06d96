// The form of a piece: a row of blocks and the harmony of every beat.
//
// An invention runs: the exposition (the subject alone, then answered in the other
// voice or voices at the fifth or the octave), an episode that modulates to a
// related key by a sequence of falling fifths and ends in a cadence there, middle
// entries in that key, a second episode to a second related key, an entry there, a
// last episode back home, the final entries in the tonic, a closing cadence and the
// final chord.
//
// An episode is built from units of two chords a fifth apart (IV vii°, iii vi ...),
// each unit a step lower than the one before, ending with the cadence ii6 (or IV)
// – V – I of the new key. The motif of the episode is the opening of the subject,
// stated on the first chord of each unit (and on the second, or imitated there by
// a second voice).
#pragma once

#include "Subject.h"

#include <vector>

namespace compose {

enum class BlockKind { Entry, Episode, Cadence, Final };

struct Block {
    BlockKind kind = BlockKind::Entry;
    int firstBeat = 0;
    int beats = 0;
    Key key;
    int voice = -1;             // Entry: the voice with the subject; Episode: the leader
    int follower = -1;          // Episode: the voice imitating the leader on each second chord, or -1
    std::vector<int> unitRoots; // Episode: root of the first chord of each unit
    int motifShift = 3;         // Episode: steps from the motif on the first chord to the one on the second
    std::vector<bool> silent;   // voices resting through the block (before their first entry)
};

struct FormPlan {
    std::vector<Block> blocks;
    std::vector<Harmony> harmony; // per beat
};

FormPlan planForm(const Key& home, int voices, int beatsPerBar, const Subject& subject, Rng& rng);

/** Beats of one chord in an episode (half a bar of common time, a bar of three-four). */
inline int chordBeats(int beatsPerBar) { return beatsPerBar == 3 ? 3 : 2; }

} // namespace compose
