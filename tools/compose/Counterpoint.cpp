/*
 * Writes one free voice over a span of beats into a shared score, scoring each choice against the
 * notes already there. Writer first plans one structural chord tone per beat by dynamic
 * programming, joining costs for each tone with costs for the moves between tones. It then fills
 * each beat with the cheapest rhythmic figure that leads to the next planned tone. If a beat's
 * best figure still breaks a hard rule, its tone is banned, the previous beat is erased and
 * planning restarts there, until a retry limit forces acceptance. Hold spans instead sustain one
 * chord tone, and the number of accepted breaks is returned.
 */
#include "Counterpoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

namespace compose {

namespace {

// One possible structural tone: its scale step, sounding pitch and letter.
struct Candidate {
    int step = 0;
    int pitch = 0;
    int letter = 0;
};

// Cost of a move between structural tones, indexed by generic size 0 to 7 and chosen by character.
// Wider leaps cost 50, and a move of exactly six semitones adds a tritone penalty. Example:
// Running, generic 4 over six semitones costs 0.9 + 4.0 = 4.9.
double structuralMoveCost(Character character, int generic, int semis)
{
    static const double running[] = {2.0, 0.4, 0.0, 0.3, 0.9, 2.5, 8.0, 2.5};
    static const double cantabile[] = {1.2, 0.0, 0.4, 1.2, 1.8, 3.5, 10.0, 3.0};
    const int g = std::abs(generic);
    if (g > 7)
        return 50.0;
    double cost = (character == Character::Running ? running : cantabile)[g];
    if (semis == 6)
        cost += character == Character::Running ? 4.0 : 30.0;
    return cost;
}

// Carries the state of one span, namely the bans gathered across replans and the last rhythm used.
class Writer {
public:
    Writer(Score& s, const FreeSpan& sp, const Style& st, Rng& r)
        : score(s), span(sp), style(st), rng(r), voice(sp.voice), range(s.ranges[sp.voice])
    {
    }

    // Returns the number of beats accepted despite a hard cost, or the result of writeHold for
    // hold spans. An empty or reversed span writes nothing.
    int run()
    {
        if (span.toBeat <= span.fromBeat)
            return 0;
        if (span.hold)
            return writeHold();
        std::vector<Candidate> plan = planFrom(span.fromBeat);
        std::vector<int> attempts(span.toBeat - span.fromBeat, 0);
        int breaks = 0;
        int b = span.fromBeat;
        int guard = 0;
        while (b < span.toBeat) {
            const int i = b - span.fromBeat;
            const Candidate* next = b + 1 < span.toBeat ? &plan[i + 1] : nullptr;
            // A beat becomes a last chance after six bans at that position, or once the loop has
            // run more than 200 times over the whole span, which bounds the backtracking.
            const bool lastChance = attempts[i] >= 6 || ++guard > 200;
            const double cost = fillBeat(b, plan[i], next, lastChance);
            if (cost < kHard) {
                ++b;
                continue;
            }
            if (lastChance) {
                ++breaks;
                ++b;
                continue;
            }
            // Ban this structural tone, step back a beat and plan the rest again.
            ++attempts[i];
            bans.insert({b, plan[i].step});
            // The previous beat is erased too, because its figure was written to lead into the
            // banned tone. At the span's first beat, only that beat is redone.
            const int restart = b > span.fromBeat ? b - 1 : b;
            score.clear(voice, restart * kUnitsPerBeat, (b + 1) * kUnitsPerBeat);
            const std::vector<Candidate> again = planFrom(restart);
            // The replanned tail is exactly as long as the plan from restart onward, so it
            // overwrites that part in place.
            std::copy(again.begin(), again.end(), plan.begin() + (restart - span.fromBeat));
            b = restart;
        }
        return breaks;
    }

private:
    // Voices are numbered from the top, so this voice is the bass whenever no higher-numbered
    // voice sounds at the unit.
    bool isBassAt(int unit) const
    {
        for (int o = voice + 1; o < score.voiceCount; ++o)
            if (score.sounding(o, unit))
                return false;
        return true;
    }

    // Chord tones between steps -28 and 28 that lie in the voice's range and are not banned at
    // this beat. The result may be empty.
    std::vector<Candidate> candidatesAt(int beat) const
    {
        std::vector<Candidate> out;
        const Harmony& h = score.harmony[beat];
        for (int step = -28; step <= 28; ++step) {
            if (!h.chord.contains(step))
                continue;
            const int p = chordTonePitch(h, step);
            if (p < range.low || p > range.high)
                continue;
            if (bans.count({beat, step}))
                continue;
            out.push_back({step, p, h.key.letterOf(step)});
        }
        return out;
    }

    // Scores a tone on its own against what the other voices sound at the beat's first unit, then
    // adds register and random terms.
    double unaryCost(int beat, const Candidate& c)
    {
        const int unit = beat * kUnitsPerBeat;
        const Harmony& h = score.harmony[beat];
        double cost = 0.0;
        int lowest = c.pitch;
        for (int o = 0; o < score.voiceCount; ++o)
            if (o != voice && score.sounding(o, unit))
                lowest = std::min(lowest, score.pitch(o, unit));
        int others = 0;
        bool thirdPresent = h.chord.isThird(c.step);
        for (int o = 0; o < score.voiceCount; ++o) {
            if (o == voice || !score.sounding(o, unit))
                continue;
            ++others;
            const int po = score.pitch(o, unit);
            const Cell& cell = score.cells[o][unit];
            // Crossing another voice is a hard fault, and a unison costs 6.
            if ((o < voice && po < c.pitch) || (o > voice && po > c.pitch))
                cost += kHard;
            else if (po == c.pitch)
                cost += 6.0;
            const int interval = std::abs(po - c.pitch);
            // The interval with the lowest sounding note must be a consonance over a bass. Between
            // upper voices a dissonance is hard, except a tritone over chord roots 4 and 6, which
            // costs only 3.
            if (std::min(po, c.pitch) == lowest) {
                if (!consonantWithBass(interval))
                    cost += kHard;
            } else if (!consonantBetweenUpper(interval)) {
                cost += wrap(interval, 12) == 6 && (h.chord.root == 4 || h.chord.root == 6) ? 3.0 : kHard;
            }
            // The same letter in a different pitch class, a chromatic clash between voices, is a
            // hard fault.
            if (cell.letter == c.letter && wrap(po - c.pitch, 12) != 0)
                cost += kHard;
            if (wrap(po - c.pitch, 12) == 0 && isLeadingTone(h, c.step))
                cost += kHard; // doubled leading tone
            if (cell.letter == h.key.letterOf(h.chord.root + 2))
                thirdPresent = true;
        }
        // Bass position rules: hold spans demand the root, and sixth chords prefer the third. A
        // chord repeated from the previous beat tolerates its third or fifth more readily than a
        // new chord. Example: a new chord's fifth in the bass costs 10 and its third 2.5.
        if (isBassAt(unit)) {
            const bool sameChordAsBefore = beat > 0 && score.harmony[beat - 1].chord.root == h.chord.root &&
                                           score.harmony[beat - 1].key == h.key;
            if (span.hold)
                cost += h.chord.isRoot(c.step) ? 0.0 : kHard;
            else if (h.chord.sixth)
                cost += h.chord.isThird(c.step) ? 0.0 : h.chord.isRoot(c.step) ? 2.5 : 10.0;
            else if (sameChordAsBefore)
                cost += h.chord.isRoot(c.step) ? 0.0 : h.chord.isThird(c.step) ? 1.0 : 5.0;
            else
                cost += h.chord.isRoot(c.step) ? 0.0 : h.chord.isThird(c.step) ? 2.5 : 10.0;
        } else if (span.hold && voice == 0) {
            cost += h.chord.isRoot(c.step) ? 0.0 : kHard; // the piece ends on the tonic in the top voice
        }
        // When every other voice sounds and none supplies the chord's third, the incomplete chord
        // costs 4. This applies only with three or more voices.
        if (score.voiceCount >= 3 && others == score.voiceCount - 1 && !thirdPresent)
            cost += 4.0;
        cost += spacingCost(unit, c.pitch);
        // The bass of a dominant that resolves to the tonic stands on its root.
        if (isBassAt(unit) && h.chord.root == 4 && beat + 1 < score.beats() && score.harmony[beat + 1].key == h.key &&
            score.harmony[beat + 1].chord.root == 0 && !h.chord.isRoot(c.step))
            cost += 8.0;
        // Each voice keeps to its own register; the bass most of all, or it turns muddy.
        const double off = (c.pitch - range.centre) / 5.0;
        // A quadratic pull towards the range's centre. Ten semitones off gives off = 2, which
        // costs 2.0 in an upper voice and 3.6 in the bass.
        cost += (voice == score.voiceCount - 1 ? 0.9 : 0.5) * off * off;
        cost += 1.5 * rng.unit();
        return cost;
    }

    // Neighbouring voices keep within an octave and a fifth of each other (the bass
    // may lie two octaves below); they do not huddle inside a third either.
    double spacingCost(int unit, int p) const
    {
        double cost = 0.0;
        for (int o : {voice - 1, voice + 1}) {
            if (o < 0 || o >= score.voiceCount || !score.sounding(o, unit))
                continue;
            // Example: a voice 26 semitones from the bass costs 0.8 × 4 = 3.2. Two neighbours
            // fewer than three semitones apart cost 1.
            const int d = std::abs(score.pitch(o, unit) - p);
            const bool withBass = o == score.voiceCount - 1 || voice == score.voiceCount - 1;
            const int widest = withBass ? 22 : 14;
            if (d > widest)
                cost += 0.8 * (d - widest);
            if (d < 3)
                cost += 1.0;
        }
        return cost;
    }

    // Cost of moving from tone a (sounding from unitA under harmony ha) to tone c at the beat,
    // checked against each other voice's notes at those two units.
    double transitionCost(int beat, const Candidate& a, const Harmony& ha, int unitA, const Candidate& c)
    {
        const Harmony& h = score.harmony[beat];
        const LineNote na{a.pitch, a.letter, 4, true};
        const LineNote nc{c.pitch, c.letter, 4, true};
        const int generic = genericInterval(na, nc);
        const int semis = std::abs(c.pitch - a.pitch);
        double cost = structuralMoveCost(style.character, generic, semis);
        // A semitone with no change of letter, a chromatic inflection, costs 20.
        if (wrap(semis, 12) == 1 && generic == 0)
            cost += 20.0;
        // A leading tone moving to a chord on root 0 or 5 in the same key must rise one step.
        // Otherwise it costs 12 in the top voice and 6 elsewhere.
        if (isLeadingTone(ha, a.step) && ha.key == h.key && (h.chord.root == 0 || h.chord.root == 5) &&
            c.step != a.step + 1)
            cost += voice == 0 ? 12.0 : 6.0;
        const int unit = beat * kUnitsPerBeat;
        for (int o = 0; o < score.voiceCount; ++o) {
            if (o == voice)
                continue;
            const int po1 = score.pitch(o, unitA);
            const int po2 = score.pitch(o, unit);
            // Pairs in which the other voice is silent at either unit are skipped.
            if (po1 < 0 || po2 < 0)
                continue;
            const bool outer = (voice == 0 && o == score.voiceCount - 1) || (o == 0 && voice == score.voiceCount - 1);
            const int u1 = o < voice ? po1 : a.pitch, l1 = o < voice ? a.pitch : po1;
            const int u2 = o < voice ? po2 : c.pitch, l2 = o < voice ? c.pitch : po2;
            // Parallel perfect intervals cost 40 between the outer voices and 25 elsewhere.
            // Between the outer voices, similar motion into a perfect interval also costs 3 when
            // the upper voice leaps more than two semitones.
            if (consecutivePerfect(u1, l1, u2, l2))
                cost += outer ? 40.0 : 25.0;
            const int mu = u2 - u1, ml = l2 - l1;
            if (outer && mu * ml > 0 && perfectClass(u2 - l2) && std::abs(mu) > 2)
                cost += 3.0; // hidden fifth or octave
            // Any pair that includes the bass gains 0.5 for contrary motion and pays 0.3 for
            // similar motion.
            if (o == score.voiceCount - 1 || voice == score.voiceCount - 1)
                cost += mu * ml < 0 ? -0.5 : (mu * ml > 0 ? 0.3 : 0.0);
        }
        return cost;
    }

    // How the last structural tone leads into what follows the span in this voice
    // (after at most a short rest).
    double endCost(const Candidate& c) const
    {
        // Looks at most one beat past the span for the voice's next note. Nothing is charged if
        // the voice first sounds a held note there or if no note starts within that beat. Example:
        // a third (generic 2) into that note costs 0.3, and a tritone adds 6.
        int unit = span.toBeat * kUnitsPerBeat;
        const int limit = unit + kUnitsPerBeat;
        while (unit < limit && score.inside(unit) && !score.sounding(voice, unit))
            ++unit;
        if (unit >= limit || !score.attack(voice, unit))
            return 0.0;
        const Cell& next = score.cells[voice][unit];
        const LineNote a{c.pitch, c.letter, 4, true};
        const LineNote b{next.pitch, next.letter, 4, true};
        const int g = std::abs(genericInterval(a, b));
        double cost = g == 0 ? 2.0 : g == 1 ? 0.0 : g == 2 ? 0.3 : g == 3 ? 0.8 : g == 4 ? 1.5 : 4.0;
        if (std::abs(next.pitch - c.pitch) == 6)
            cost += 6.0;
        const Harmony& h = score.harmony[span.toBeat - 1];
        // A leading tone at the span's end that does not rise by a semitone costs 6.
        if (isLeadingTone(h, c.step) && next.pitch != c.pitch + 1)
            cost += 6.0;
        return cost;
    }

    // The note this voice sounds just before a beat, as a candidate, if any.
    bool noteBefore(int beat, Candidate& out, Harmony& h, int& unitOut) const
    {
        // Uses the unit just before the beat. It returns where that note starts and the harmony
        // there, both of which transitionCost needs.
        const int unit = beat * kUnitsPerBeat - 1;
        if (!score.sounding(voice, unit))
            return false;
        const Cell& cell = score.cells[voice][unit];
        out = {cell.step, cell.pitch, cell.letter};
        unitOut = score.noteStart(voice, unit);
        h = score.harmonyAtUnit(unitOut);
        return true;
    }

    // Dynamic programming from beat `from` to the span's end: total[i][j] is the cheapest cost of
    // any tone sequence ending on candidate j at beat i, and back[i][j] is its predecessor. The
    // first beat also pays the move from the note already sounding before it, and the last beat
    // pays endCost into what follows. The cheapest end is then traced back to give the plan.
    std::vector<Candidate> planFrom(int from)
    {
        const int n = span.toBeat - from;
        std::vector<std::vector<Candidate>> cands(n);
        std::vector<std::vector<double>> total(n);
        std::vector<std::vector<int>> back(n);
        for (int i = 0; i < n; ++i) {
            cands[i] = candidatesAt(from + i);
            if (cands[i].empty()) {
                // Every tone is banned or out of range: fall back to the unbanned set.
                const auto saved = bans;
                bans.clear();
                cands[i] = candidatesAt(from + i);
                bans = saved;
            }
        }
        Candidate before;
        Harmony beforeHarmony;
        int beforeUnit = 0;
        const bool hasBefore = noteBefore(from, before, beforeHarmony, beforeUnit);
        for (int i = 0; i < n; ++i) {
            total[i].assign(cands[i].size(), 1e18);
            back[i].assign(cands[i].size(), -1);
            for (std::size_t j = 0; j < cands[i].size(); ++j) {
                const double u = unaryCost(from + i, cands[i][j]);
                if (i == 0) {
                    total[i][j] = u + (hasBefore ? transitionCost(from, before, beforeHarmony, beforeUnit, cands[i][j]) : 0.0);
                    continue;
                }
                const int beat = from + i;
                for (std::size_t k = 0; k < cands[i - 1].size(); ++k) {
                    const double t = total[i - 1][k] + u +
                                     transitionCost(beat, cands[i - 1][k], score.harmony[beat - 1],
                                                    (beat - 1) * kUnitsPerBeat, cands[i][j]);
                    if (t < total[i][j]) {
                        total[i][j] = t;
                        back[i][j] = static_cast<int>(k);
                    }
                }
            }
        }
        int best = 0;
        double bestCost = 1e18;
        for (std::size_t j = 0; j < cands[n - 1].size(); ++j) {
            const double t = total[n - 1][j] + endCost(cands[n - 1][j]);
            if (t < bestCost) {
                bestCost = t;
                best = static_cast<int>(j);
            }
        }
        std::vector<Candidate> plan(n);
        for (int i = n - 1; i >= 0; --i) {
            plan[i] = cands[i][best];
            best = i > 0 ? back[i][best] : 0;
        }
        return plan;
    }

    // Where the other voices strike notes in a beat, as a mask of its sixteenths.
    int othersMask(int beat) const
    {
        // Bit i is set when any other voice attacks at sixteenth i. Example: attacks on the first
        // and third sixteenths give 0b101.
        int mask = 0;
        for (int o = 0; o < score.voiceCount; ++o) {
            if (o == voice)
                continue;
            for (int i = 0; i < kUnitsPerBeat; ++i)
                if (score.attack(o, beat * kUnitsPerBeat + i))
                    mask |= 1 << i;
        }
        return mask;
    }

    // The shape of a beat's figure: where its notes start and how far each moves.
    static std::vector<int> shapeOf(const std::vector<int>& lengths, const std::vector<int>& pitches)
    {
        // Onsets are encoded as 100 plus their offset, interleaved with the moves between notes.
        // Example: lengths {2,1,1} and pitches {60,62,64} give {100, 102, 2, 103, 2}.
        std::vector<int> shape;
        int at = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            shape.push_back(100 + at);
            if (i > 0)
                shape.push_back(pitches[i] - pitches[i - 1]);
            at += lengths[i];
        }
        return shape;
    }

    std::vector<int> shapeAt(int beat) const
    {
        std::vector<int> lengths, pitches;
        const int from = beat * kUnitsPerBeat;
        for (int u = from; u < from + kUnitsPerBeat; ++u) {
            if (!score.attack(voice, u))
                continue;
            // Lengths are cut at the beat's end, so a note ringing into the next beat compares
            // like a shorter one.
            lengths.push_back(std::min(score.noteEnd(voice, u), from + kUnitsPerBeat) - u);
            pitches.push_back(score.pitch(voice, u));
        }
        if (!lengths.empty() && score.noteStart(voice, from) != from) {
            // A held note begins the beat: it counts as the figure's first note.
            lengths.insert(lengths.begin(), 0);
            pitches.insert(pitches.begin(), score.pitch(voice, from));
        }
        return shapeOf(lengths, pitches);
    }

    // Figuration that keeps repeating one shape grows dull: each recent use costs.
    double repetitionCost(int beat, const std::vector<int>& lengths, const std::vector<int>& pitches) const
    {
        // Single-note figures are never charged. Each of up to six previous beats with the same
        // shape adds 0.45.
        if (lengths.size() < 2)
            return 0.0;
        const std::vector<int> shape = shapeOf(lengths, pitches);
        double cost = 0.0;
        for (int k = 1; k <= 6 && beat - k >= 0; ++k)
            if (shapeAt(beat - k) == shape)
                cost += 0.45;
        return cost;
    }

    // Rewards a figure whose rhythm and step moves match some beat of the subject, using the first
    // such beat: -1.4 for a beat of the head and -1.0 elsewhere. A one-note figure gains nothing.
    double motifBonus(const std::string& rhythm, const std::vector<int>& steps) const
    {
        if (!style.subject)
            return 0.0;
        const Subject& sub = *style.subject;
        for (int e = 0; e < sub.beats; ++e) {
            if (sub.rhythms[e] != rhythm)
                continue;
            std::vector<int> moves;
            const int from = e * kUnitsPerBeat, to = from + kUnitsPerBeat;
            int prev = kNoStep;
            for (const FigureNote& n : sub.notes) {
                if (n.start < from || n.start >= to)
                    continue;
                if (prev != kNoStep)
                    moves.push_back(n.step - prev);
                prev = n.step;
            }
            bool same = moves.size() + 1 == steps.size();
            for (std::size_t i = 0; same && i < moves.size(); ++i)
                same = moves[i] == steps[i + 1] - steps[i];
            if (same && !moves.empty())
                return e < sub.headBeats ? -1.4 : -1.0;
        }
        return 0.0;
    }

    // Fills one beat with the best figure from `here` towards `next`; writes it if it
    // breaks no rule or if `commit`. Returns its cost.
    double fillBeat(int beat, const Candidate& here, const Candidate* next, bool commit)
    {
        const int start = beat * kUnitsPerBeat;
        const Harmony& h = score.harmony[beat];
        // The note after the beat: the next structural tone, or what already follows the span.
        bool hasAfter = false;
        bool afterInSpan = next != nullptr;
        LineNote after;
        int afterStep = kNoStep;
        if (next) {
            hasAfter = true;
            after = {next->pitch, next->letter, 1, true};
            // afterStep is kept only when the next beat is in the same key. Otherwise it stays
            // kNoStep and no contour is filtered by it.
            if (score.harmony[beat + 1].key == h.key)
                afterStep = next->step;
        } else if (score.attack(voice, start + kUnitsPerBeat)) {
            hasAfter = true;
            const Cell& c = score.cells[voice][start + kUnitsPerBeat];
            after = {c.pitch, c.letter, 1, true};
            if (score.harmony[beat + 1].key == h.key)
                afterStep = c.step;
        }
        bool hasBefore = false;
        LineNote before;
        if (score.sounding(voice, start - 1)) {
            hasBefore = true;
            const int s0 = score.noteStart(voice, start - 1);
            const Cell& c = score.cells[voice][start - 1];
            // before records how many units the earlier note has sounded by this beat, and whether
            // it belongs to the chord where it began.
            before = {c.pitch, c.letter, start - s0, score.harmonyAtUnit(s0).chord.contains(c.step)};
        }

        const int others = othersMask(beat);
        struct Choice {
            std::vector<int> steps, pitches, lengths;
            bool tie = false;
            std::string rhythm;
            double cost = 1e18;
        } best;

        // `tie`: the first note continues the note before the beat (a held note or a suspension).
        auto evaluate = [&](const std::string& rhythm, const std::vector<int>& lengths, const std::vector<int>& steps,
                            const std::vector<int>& pitches, bool tie, double base) {
            // A lone held note skips the melodic checks. Any other figure with a hard melodic cost
            // is dropped before anything is written.
            double cost = base;
            if (!tie || steps.size() > 1) {
                std::vector<LineNote> notes;
                for (std::size_t i = tie ? 1 : 0; i < steps.size(); ++i)
                    notes.push_back({pitches[i], h.key.letterOf(steps[i]), lengths[i], h.chord.contains(steps[i])});
                cost += melodicCost(hasBefore ? &before : nullptr, notes, hasAfter ? &after : nullptr);
                if (cost >= kHard)
                    return;
                cost += motifBonus(rhythm, steps);
                cost += repetitionCost(beat, lengths, pitches);
                const bool resolvesToTonic = beat + 1 < score.beats() && score.harmony[beat + 1].key == h.key &&
                                             score.harmony[beat + 1].chord.root == 0 && h.chord.root == 4;
                // A leading tone at the end of the beat rises to the tonic that follows.
                if (hasAfter && resolvesToTonic && isLeadingTone(h, steps.back()) && after.pitch != pitches.back() + 1)
                    cost += voice == 0 ? 6.0 : 3.0;
                // A cadence is firm when the bass leaves the dominant from its root.
                if (resolvesToTonic && isBassAt(start) && !h.chord.isRoot(steps.back()))
                    cost += 3.0;
            }
            // The figure is written tentatively, followed by one unit of the next structural tone,
            // so contrapuntalCost also sees the move into that tone. Both are cleared again before
            // the next trial.
            write(start, lengths, steps, pitches, tie);
            if (afterInSpan)
                score.put(voice, start + kUnitsPerBeat, 1, next->pitch, next->step, false);
            cost += contrapuntalCost(score, voice, start, start + kUnitsPerBeat);
            score.clear(voice, start, start + kUnitsPerBeat);
            if (afterInSpan)
                score.clear(voice, start + kUnitsPerBeat, start + kUnitsPerBeat + 1);
            // Keeping the previous beat's rhythm earns 0.25, and a random term scaled by 0.7
            // varies the choice.
            if (rhythm == lastRhythm)
                cost -= 0.25;
            cost += 0.7 * rng.unit();
            if (cost < best.cost)
                best = {steps, pitches, lengths, tie, rhythm, cost};
        };

        const bool cantabile = style.character == Character::Cantabile;
        // Held and suspended figures are offered only when the note before is in the same key and
        // has sounded fewer than 8 units.
        if (hasBefore && score.harmonyAtUnit(start - 1).key == h.key && before.length < 8) {
            const int heldStep = score.cells[voice][start - 1].step;
            // Holding the previous note through the beat, when it is this beat's tone.
            if (before.pitch == here.pitch && heldStep == here.step)
                evaluate("-", {4}, {here.step}, {here.pitch}, true, (cantabile ? 0.9 : 2.5) + (before.length >= 4 ? 1.5 : 0.0));
            // A suspension: the note a step above is held over the beat and falls to this beat's tone.
            if (heldStep == here.step + 1 && before.pitch > here.pitch) {
                evaluate("s22", {2, 2}, {heldStep, here.step}, {before.pitch, here.pitch}, true, cantabile ? 0.0 : 1.0);
                for (int move : {-2, -1, 1, 2}) {
                    // The tail note's pitch comes from realiseSteps, and the option is dropped
                    // when that pitch is out of range.
                    const std::vector<int> tail = realiseSteps(h, {here.step, here.step + move}, afterStep);
                    if (tail[1] < range.low || tail[1] > range.high)
                        continue;
                    evaluate("s211", {2, 1, 1}, {heldStep, here.step, here.step + move}, {before.pitch, here.pitch, tail[1]},
                             true, cantabile ? 0.4 : 1.4);
                }
            }
        }
        for (const RhythmOption& option : rhythmOptions(style.character)) {
            const BeatRhythm rhythm = rhythmNamed(option.name);
            const double base = option.preference + rhythmCost(style.character, attackMask(rhythm), others);
            const int count = static_cast<int>(rhythm.lengths.size());
            // Every contour with the rhythm's note count starting on this beat's tone is tried. A
            // contour is rejected when its last step lies more than four steps from afterStep, or
            // its last pitch more than nine semitones from the note after.
            forEachContour(here.step, count, 4, [&](const std::vector<int>& steps) {
                if (afterStep != kNoStep && std::abs(afterStep - steps.back()) > 4)
                    return;
                std::vector<int> pitches = realiseSteps(h, steps, afterStep);
                // The first note is pinned to the planned pitch, whatever realiseSteps chose for
                // it.
                pitches[0] = here.pitch;
                for (int p : pitches)
                    if (p < range.low || p > range.high)
                        return;
                if (hasAfter && std::abs(after.pitch - pitches.back()) > 9)
                    return;
                evaluate(option.name, rhythm.lengths, steps, pitches, false, base);
            });
        }
        // The best figure is written when it is below kHard or when commit forces it. Otherwise
        // nothing is written and run backtracks.
        if (best.cost < kHard || commit) {
            if (best.steps.empty()) {
                // Nothing at all was possible (all figures out of range): hold the structural tone.
                best = {{here.step}, {here.pitch}, {4}, false, "4", kHard};
            }
            write(start, best.lengths, best.steps, best.pitches, best.tie);
            lastRhythm = best.rhythm;
        }
        return best.cost;
    }

    void write(int start, const std::vector<int>& lengths, const std::vector<int>& steps, const std::vector<int>& pitches,
               bool tie)
    {
        int at = start;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            score.put(voice, at, lengths[i], pitches[i], steps[i], false);
            if (tie && i == 0) {
                // Continue the held note: same step and letter as where it began.
                const Cell held = score.cells[voice][start - 1];
                for (int u = at; u < at + lengths[i]; ++u) {
                    score.cells[voice][u] = held;
                    score.cells[voice][u].attack = false;
                    score.cells[voice][u].fixed = false;
                }
            }
            at += lengths[i];
        }
    }

    // Tries each chord tone of the first beat held through the whole span, placing it in the score
    // to measure its contrapuntal cost. Returns 1 if there is no tone or if the best tone still
    // costs kHard.
    int writeHold()
    {
        Candidate before;
        Harmony beforeHarmony;
        int beforeUnit = 0;
        const bool hasBefore = noteBefore(span.fromBeat, before, beforeHarmony, beforeUnit);
        double bestCost = 1e18;
        Candidate best{};
        bool found = false;
        for (const Candidate& c : candidatesAt(span.fromBeat)) {
            double cost = unaryCost(span.fromBeat, c);
            if (hasBefore)
                cost += transitionCost(span.fromBeat, before, beforeHarmony, beforeUnit, c);
            const int from = span.fromBeat * kUnitsPerBeat;
            const int length = (span.toBeat - span.fromBeat) * kUnitsPerBeat;
            score.put(voice, from, length, c.pitch, c.step, false);
            cost += contrapuntalCost(score, voice, from, from + length - 1);
            score.clear(voice, from, from + length);
            if (cost < bestCost) {
                bestCost = cost;
                best = c;
                found = true;
            }
        }
        if (!found)
            return 1;
        const int from = span.fromBeat * kUnitsPerBeat;
        score.put(voice, from, (span.toBeat - span.fromBeat) * kUnitsPerBeat, best.pitch, best.step, false);
        return bestCost >= kHard ? 1 : 0;
    }

    Score& score;
    FreeSpan span;
    const Style& style;
    Rng& rng;
    int voice;
    VoiceRange range;
    // Pairs of beat and step excluded from planning; they persist across replans within a span.
    std::set<std::pair<int, int>> bans;
    std::string lastRhythm;
};

} // namespace

// A new Writer is built for each call, so bans and the last rhythm never carry over between spans.
// The score is changed in place.
int writeFreeVoice(Score& score, const FreeSpan& span, const Style& style, Rng& rng)
{
    Writer writer(score, span, style, rng);
    return writer.run();
}

} // namespace compose
