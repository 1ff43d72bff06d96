#include "Form.h"

namespace compose {

namespace {

class Planner {
public:
    Planner(const Key& homeKey, int voiceCount, int meter, const Subject& sub, Rng& random)
        : home(homeKey), voices(voiceCount), beatsPerBar(meter), subject(sub), rng(random)
    {
    }

    void entry(int voice, const Key& key, std::vector<bool> silent = {})
    {
        Block b;
        b.kind = BlockKind::Entry;
        b.key = key;
        b.voice = voice;
        b.silent = silent.empty() ? std::vector<bool>(voices, false) : silent;
        for (const Chord& c : subject.chords)
            beat(key, c);
        add(b);
    }

    // A sequence of `units` falling-fifth pairs in `key`, then its cadence.
    void episode(const Key& key, int units, int leader, int follower)
    {
        Block b;
        b.kind = BlockKind::Episode;
        b.key = key;
        b.voice = leader;
        b.follower = follower;
        b.motifShift = rng.chance(0.5) ? 3 : -4;
        b.silent.assign(voices, false);
        // Units descend by step and end on iii–vi, so that ii – V – I follows.
        for (int u = 0; u < units; ++u) {
            const int root = wrap(2 + units - 1 - u, 7);
            b.unitRoots.push_back(root);
            for (int i = 0; i < chordBeats(beatsPerBar); ++i)
                beat(key, Chord{root, root == 4});
            const int second = wrap(root + 3, 7);
            for (int i = 0; i < chordBeats(beatsPerBar); ++i)
                beat(key, Chord{second, second == 4});
        }
        add(b);
        cadence(key);
    }

    void cadence(const Key& key)
    {
        Block b;
        b.kind = BlockKind::Cadence;
        b.key = key;
        b.silent.assign(voices, false);
        // ii6 in either mode (ii°6 in minor), or IV / iv in root position.
        const Chord pre = rng.chance(0.6) ? Chord{1, false, true} : Chord{3};
        const Chord dominant{4, true};
        if (beatsPerBar == 3) {
            beat(key, pre);
            beat(key, dominant);
            beat(key, dominant);
        } else {
            beat(key, pre);
            beat(key, pre);
            beat(key, dominant);
            beat(key, dominant);
        }
        add(b);
    }

    void final()
    {
        Block b;
        b.kind = BlockKind::Final;
        b.key = home;
        b.silent.assign(voices, false);
        for (int i = 0; i < beatsPerBar; ++i)
            beat(home, Chord{0, false, false, home.minor});
        add(b);
    }

    FormPlan take() { return std::move(plan); }

private:
    void beat(const Key& key, const Chord& chord) { plan.harmony.push_back({key, chord}); }

    void add(Block b)
    {
        b.firstBeat = nextBeat;
        b.beats = static_cast<int>(plan.harmony.size()) - nextBeat;
        nextBeat = static_cast<int>(plan.harmony.size());
        plan.blocks.push_back(std::move(b));
    }

    Key home;
    int voices;
    int beatsPerBar;
    const Subject& subject;
    Rng& rng;
    FormPlan plan;
    int nextBeat = 0;
};

} // namespace

FormPlan planForm(const Key& home, int voices, int beatsPerBar, const Subject& subject, Rng& rng)
{
    Planner p(home, voices, beatsPerBar, subject, rng);
    const Key dominant = home.onDegree(4, home.minor);
    // First modulation: to the dominant in major, the relative major in minor.
    const Key firstKey = home.minor ? home.onDegree(2, false) : dominant;
    // Second: the relative minor or the supertonic in major; the dominant or the subdominant minor in minor.
    const Key secondKey = home.minor ? (rng.chance(0.6) ? dominant : home.onDegree(3, true))
                                     : (rng.chance(0.7) ? home.onDegree(5, true) : home.onDegree(1, true));
    const int bass = voices - 1;

    if (voices == 2) {
        const int first = rng.chance(0.75) ? 0 : 1;
        const int second = 1 - first;
        std::vector<bool> silent(2, false);
        silent[second] = true;
        p.entry(first, home, silent);
        const bool answerAtFifth = rng.chance(0.5);
        p.entry(second, answerAtFifth ? dominant : home);
        p.episode(firstKey, 1 + rng.below(2), first, rng.chance(0.4) ? second : -1);
        // After an answer in the dominant, the middle entry in that key moves to the other voice.
        const int middle = answerAtFifth && firstKey == dominant ? first : second;
        p.entry(middle, firstKey);
        if (rng.chance(0.5))
            p.entry(1 - middle, firstKey);
        p.episode(secondKey, 1 + rng.below(2), second, rng.chance(0.4) ? first : -1);
        p.entry(first, secondKey);
        const int leader = rng.below(2);
        p.episode(home, 2 + rng.below(2), leader, rng.chance(0.5) ? 1 - leader : -1);
        p.entry(first, home);
        p.entry(second, home);
        p.cadence(home);
        p.final();
        return p.take();
    }

    // Three voices: the upper two enter first in either order, the bass last.
    const int first = rng.chance(0.5) ? 0 : 1;
    const int second = 1 - first;
    std::vector<bool> silent(3, true);
    silent[first] = false;
    p.entry(first, home, silent);
    silent[second] = false;
    p.entry(second, dominant, silent);
    p.entry(bass, home);
    p.episode(firstKey, 1 + rng.below(2), second, rng.chance(0.5) ? first : -1);
    p.entry(bass, firstKey);
    p.entry(first, firstKey);
    p.episode(secondKey, 1 + rng.below(2), first, rng.chance(0.5) ? bass : -1);
    p.entry(second, secondKey);
    p.episode(home, 2, rng.chance(0.5) ? 0 : bass, rng.chance(0.5) ? 1 : -1);
    p.entry(0, home);
    p.entry(bass, home);
    p.cadence(home);
    p.final();
    return p.take();
}

} // namespace compose
