/*
 * Composes a subject by making twelve drafts and keeping the one with the lowest score. Each draft
 * picks a rhythm template and a chord-root skeleton, sets one structural step per beat with
 * structuralTones, then fills the beats in order. For each beat it costs every contour that
 * forEachContour offers with melodicCost, joining it to the previous beat's last note and to the
 * next structural tone. Beats must run in order, because `previous` and `chosenMoves` feed the
 * next beat's cost and its sequence check.
 */
#include "Subject.h"

#include "Rules.h"

#include <algorithm>
#include <cmath>

namespace compose {

// Keeps notes that start within the first headBeats beats, for example before sixteenth 8 when
// headBeats is 2; a note that starts inside but runs past that point is kept whole.
std::vector<FigureNote> Subject::head() const
{
    std::vector<FigureNote> out;
    for (const FigureNote& n : notes)
        if (n.start < headBeats * kUnitsPerBeat)
            out.push_back(n);
    return out;
}

int Subject::lowestStep() const
{
    // Needs a non-empty `notes`; composeSubject calls this and highestStep only after it has
    // rejected drafts with no notes.
    int low = notes.front().step;
    for (const FigureNote& n : notes)
        low = std::min(low, n.step);
    return low;
}

int Subject::highestStep() const
{
    int high = notes.front().step;
    for (const FigureNote& n : notes)
        high = std::max(high, n.step);
    return high;
}

namespace {

// Rhythms of whole subjects, per metre and character.
const std::vector<std::string>& rhythmTemplates(int beatsPerBar, Character character)
{
    // Each space-separated group is one beat, and rhythm[b] is read for every skeleton beat, so a
    // template needs four groups in common time and six in triple time.
    static const std::vector<std::string> commonRunning = {
        "r111 1111 22 22", "1111 1111 1111 22", "22 1111 1111 4", "211 1111 22 1111",
        "1111 22 1111 22", "r111 22 1111 4", "r111 1111 1111 22", "112 1111 22 4"};
    static const std::vector<std::string> commonCantabile = {
        "4 22 22 211", "22 22 211 4", "4 211 22 4", "22 31 22 4", "r12 22 211 22", "4 22 112 22"};
    static const std::vector<std::string> tripleRunning = {
        "1111 1111 22 1111 1111 4", "r111 1111 1111 22 22 4", "22 1111 1111 1111 22 4",
        "1111 22 22 1111 1111 22"};
    static const std::vector<std::string> tripleCantabile = {
        "4 22 22 22 211 4", "22 22 4 211 22 4", "4 31 22 22 22 4"};
    if (beatsPerBar == 3)
        return character == Character::Running ? tripleRunning : tripleCantabile;
    return character == Character::Running ? commonRunning : commonCantabile;
}

// Chord roots of the skeleton; 4 is the dominant.
const std::vector<std::vector<int>>& skeletons(int beatsPerBar)
{
    // Every skeleton opens on root 0, and its length sets sub.beats; root 4 is later built as a
    // dominant chord.
    static const std::vector<std::vector<int>> common = {{0, 0, 4, 0}, {0, 0, 3, 4}, {0, 0, 4, 4}, {0, 0, 1, 4}};
    static const std::vector<std::vector<int>> triple = {
        {0, 0, 0, 4, 4, 0}, {0, 0, 0, 3, 4, 0}, {0, 0, 0, 4, 4, 4}, {0, 0, 0, 1, 4, 0}};
    return beatsPerBar == 3 ? triple : common;
}

// Contour targets, in steps above the first structural tone, at fraction x of the
// subject. Only + - * /, so that every compiler and C library gives the same pieces.
double contourTarget(int shape, double x)
{
    // Worked values: the arch peaks at 4.5 when x is 0.5; the descent runs from 2 to -3; the late
    // climb reaches 4.55 at x 0.65 and falls to 2.4 at x 1.
    switch (shape) {
    case 0: return 18.0 * x * (1.0 - x);                       // arch (plain arithmetic: no libm)
    case 1: return 2.0 - 5.0 * x;                              // descent
    default: return x < 0.65 ? 7.0 * x : 4.5 - 6.0 * (x - 0.65); // late climb, then fall
    }
}

LineNote lineNote(const Key& key, int pitch, int step, int length, bool chordTone)
{
    return {pitch, key.letterOf(step), length, chordTone};
}

std::vector<int> structuralTones(const std::vector<Chord>& chords, Rng& rng)
{
    const int beats = static_cast<int>(chords.size());
    const int shape = rng.below(3);
    const std::vector<int> firstChoices = {0, 4, 2, 7};
    const std::vector<double> firstWeights = {5.0, 2.5, 1.0, 1.5};
    std::vector<int> s(beats);
    // The weights total 10, so the tonic step 0 is chosen with probability 0.5.
    s[0] = firstChoices[rng.weighted(firstWeights)];
    for (int b = 1; b < beats; ++b) {
        // beats is 4 or 6 here, so dividing by beats - 1 is safe and x runs from 0 to 1.
        const double target = s[0] + contourTarget(shape, static_cast<double>(b) / (beats - 1));
        double best = 1e9;
        // A candidate must be a chord tone of beat b and move at most 5 steps, or exactly 7, from
        // the previous tone; if none qualifies, s[b] keeps its initial 0.
        for (int cand = s[0] - 5; cand <= s[0] + 10; ++cand) {
            if (!chords[b].contains(cand))
                continue;
            const int move = std::abs(cand - s[b - 1]);
            if (move > 5 && move != 7)
                continue;
            // Squared distance to the contour: a target of 4.5 with candidate 4 adds 0.0375. A
            // step or small leap adds little, while a repeat or a large leap adds 1.5.
            double cost = 0.15 * (cand - target) * (cand - target);
            cost += move == 0 ? 1.5 : move == 1 ? 0.2 : move <= 3 ? 0.0 : move == 4 ? 0.6 : 1.5;
            if (b == beats - 1) {
                // End on a stable degree: the tonic or third over I, the fifth or second over V.
                const int d = wrap(cand, 7);
                if (chords[b].root == 0)
                    cost += d == 0 ? 0.0 : d == 2 ? 0.8 : 4.0;
                else if (chords[b].root == 4)
                    cost += d == 4 ? 0.0 : d == 1 ? 0.5 : 1.5;
            }
            // Random jitter of up to 2.0 lets drafts that share a skeleton and contour reach
            // different tones.
            cost += 2.0 * rng.unit();
            if (cost < best) {
                best = cost;
                s[b] = cand;
            }
        }
    }
    return s;
}

} // namespace

Subject composeSubject(const Key& home, int beatsPerBar, Character character, Rng& rng)
{
    const auto& rhythmsAvailable = rhythmTemplates(beatsPerBar, character);
    const auto& skeletonsAvailable = skeletons(beatsPerBar);

    // If every draft is rejected, this default Subject, with no notes, is returned.
    Subject best;
    double bestScore = 1e18;
    // Several drafts; keep the one with the most fluent line.
    for (int draft = 0; draft < 12; ++draft) {
        const std::vector<BeatRhythm> rhythm = rhythmLine(rhythmsAvailable[rng.below(static_cast<int>(rhythmsAvailable.size()))]);
        const std::vector<int>& roots = skeletonsAvailable[rng.below(static_cast<int>(skeletonsAvailable.size()))];
        Subject sub;
        sub.beats = static_cast<int>(roots.size());
        sub.headBeats = beatsPerBar == 3 ? 3 : 2;
        for (int r : roots)
            sub.chords.push_back(Chord{r, r == 4, false, false});
        for (const BeatRhythm& br : rhythm)
            sub.rhythms.push_back(br.name);
        const std::vector<int> structure = structuralTones(sub.chords, rng);

        double total = 0.0;
        std::vector<std::vector<int>> chosenMoves(sub.beats);
        int sequenceUses = 0;
        const LineNote* before = nullptr;
        LineNote previous;
        for (int b = 0; b < sub.beats; ++b) {
            const Harmony h{home, sub.chords[b]};
            const BeatRhythm& br = rhythm[b];
            const int count = static_cast<int>(br.lengths.size());
            const bool last = b + 1 == sub.beats;
            // On the last beat the target is kNoStep, so neither the distance prune nor the
            // `after` note applies.
            const int target = last ? kNoStep : structure[b + 1];
            std::vector<int> bestSteps;
            double bestCost = 1e18;
            bool bestIsSequence = false;
            forEachContour(structure[b], count, 4, [&](const std::vector<int>& steps) {
                // Drops figures whose last step is more than 4 steps from the next structural
                // tone.
                if (!last && std::abs(target - steps.back()) > 4)
                    return;
                const std::vector<int> pitches = realiseSteps(h, steps, target);
                std::vector<LineNote> notes;
                for (int i = 0; i < count; ++i)
                    notes.push_back(lineNote(home, pitches[i], steps[i], br.lengths[i], h.chord.contains(steps[i])));
                LineNote after;
                if (!last) {
                    const Harmony nh{home, sub.chords[b + 1]};
                    // The following note is pitched as a chord tone of the next beat's harmony,
                    // one sixteenth long.
                    after = lineNote(home, chordTonePitch(nh, target), target, 1, true);
                }
                double cost = melodicCost(before, notes, last ? nullptr : &after);
                if (cost >= kHard)
                    return;
                // Running figures keep moving; the subject's opening repeats in sequence.
                std::vector<int> moves;
                for (int i = 1; i < count; ++i)
                    moves.push_back(steps[i] - steps[i - 1]);
                bool sequence = false;
                // A sequence is a beat with the same rhythm name and the same step moves as an
                // earlier beat. The first two sequences earn -1.2, later ones cost 1.0. One-note
                // beats have no moves, so they never count.
                for (int e = 0; e < b; ++e)
                    if (!moves.empty() && sub.rhythms[e] == br.name && chosenMoves[e] == moves)
                        sequence = true;
                if (sequence)
                    cost += sequenceUses < 2 ? -1.2 : 1.0;
                cost += 1.6 * rng.unit();
                if (cost < bestCost) {
                    bestCost = cost;
                    bestSteps = steps;
                    bestIsSequence = sequence;
                }
            });
            // No figure survived, so the draft is marked failed and its remaining beats are
            // skipped.
            if (bestSteps.empty()) {
                total += kHard;
                break;
            }
            if (bestIsSequence)
                ++sequenceUses;
            total += bestCost;
            const std::vector<int> pitches = realiseSteps(h, bestSteps, target);
            // Notes start after the beat's leading rest offset.
            int at = b * kUnitsPerBeat + br.rest;
            for (int i = 0; i < count; ++i) {
                sub.notes.push_back({at, br.lengths[i], bestSteps[i]});
                at += br.lengths[i];
            }
            for (int i = 1; i < count; ++i)
                chosenMoves[b].push_back(bestSteps[i] - bestSteps[i - 1]);
            // `previous` is declared outside the beat loop, so `before` still points to valid
            // storage when the next beat's candidates are costed.
            previous = lineNote(home, pitches.back(), bestSteps.back(), br.lengths.back(), h.chord.contains(bestSteps.back()));
            before = &previous;
        }
        if (total >= kHard || sub.notes.empty())
            continue;
        const int span = sub.highestStep() - sub.lowestStep();
        // Subjects spanning fewer than 4 or more than 10 steps are rejected.
        if (span > 10 || span < 4)
            continue;
        // A subject needs a leap or two besides its scales to be recognised.
        int leaps = 0;
        for (std::size_t i = 1; i < sub.notes.size(); ++i)
            leaps += std::abs(sub.notes[i].step - sub.notes[i - 1].step) >= 2 ? 1 : 0;
        // Example: a total of 6 over 4 beats gives 1.5, a span of 9 adds 1.2, and one leap adds
        // 0.6, for a score of 3.3.
        double score = total / sub.beats + 0.6 * std::abs(span - 7) + (leaps == 0 ? 2.0 : leaps == 1 ? 0.6 : 0.0);
        if (score < bestScore) {
            bestScore = score;
            best = sub;
        }
    }
    return best;
}

} // namespace compose
