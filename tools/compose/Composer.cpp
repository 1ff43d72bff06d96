/*
 * Builds one complete piece from a catalogue entry. A seeded generator drives the subject, then
 * the form plan, then the score, whose length and harmony come from the form. Fixed material (the
 * subject's entries and the episode motifs) is placed first by placeEntries. Assembler then writes
 * every remaining free span through writeFreeVoice and adds the rule breaks it reports to the
 * composition. The same generator is then used to draw the tempo, which is scaled so the playing
 * time stays inside set bounds.
 */
#include "Composer.h"

#include "Counterpoint.h"
#include "Placement.h"

#include <algorithm>

namespace compose {

namespace {

// Ranges are listed top voice first, since the highest voice index is the bass. Any voice count
// other than two gets the three-voice set.
std::vector<VoiceRange> voiceRanges(int voices)
{
    if (voices == 2)
        return {{57, 84, 72}, {36, 64, 51}};
    return {{62, 84, 74}, {52, 76, 64}, {36, 60, 49}};
}

// Writes every subject entry and every episode motif as fixed notes before any free voice exists.
// An entry whose octave cannot be chosen is skipped without notice, and other block kinds are left
// alone.
void placeEntries(Score& score, const FormPlan& form, const Subject& subject)
{
    for (const Block& b : form.blocks) {
        const int start = b.firstBeat * kUnitsPerBeat;
        if (b.kind == BlockKind::Entry) {
            int octave = 0;
            if (chooseOctave(score, b.voice, start, subject.notes, 0, octave))
                placeFigure(score, b.voice, start, subject.notes, octave, true);
            continue;
        }
        if (b.kind != BlockKind::Episode)
            continue;
        // The motif on the first chord of every unit, and on the second (in the
        // leader, or imitated by the follower).
        const std::vector<FigureNote> head = subject.head();
        // An episode unit spans two chords. Taking chordUnits as 8, unit 1 puts the leader's head
        // at start+16 and the second statement at start+24.
        const int chordUnits = chordBeats(score.beatsPerBar) * kUnitsPerBeat;
        // Shifts the head into every unit of the sequence at once, so chooseOctave judges the
        // whole span. A result of -1000 marks a voice for which no octave fits, and that voice
        // then gets no motif anywhere in the episode.
        auto octaveFor = [&](int voice, int shift) {
            // One octave for the whole sequence, so that it keeps its shape.
            std::vector<FigureNote> all;
            for (std::size_t u = 0; u < b.unitRoots.size(); ++u)
                for (FigureNote n : head) {
                    n.start += static_cast<int>(u) * 2 * chordUnits + (shift != 0 ? chordUnits : 0);
                    n.step += b.unitRoots[u] + shift;
                    all.push_back(n);
                }
            int octave = 0;
            const bool ok = chooseOctave(score, voice, start, all, 0, octave);
            return ok ? octave : -1000;
        };
        const int leaderOctave = octaveFor(b.voice, 0);
        // Without a follower, the leader also states the second motif, moved by motifShift steps.
        const int secondVoice = b.follower >= 0 ? b.follower : b.voice;
        const int secondOctave = octaveFor(secondVoice, b.motifShift);
        for (std::size_t u = 0; u < b.unitRoots.size(); ++u) {
            const int unitStart = start + static_cast<int>(u) * 2 * chordUnits;
            if (leaderOctave != -1000)
                placeFigure(score, b.voice, unitStart, head, b.unitRoots[u] + leaderOctave, true);
            if (secondOctave != -1000)
                placeFigure(score, secondVoice, unitStart + chordUnits, head, b.unitRoots[u] + b.motifShift + secondOctave,
                            true);
        }
    }
}

// Beats of a block in which a voice has no fixed material, as spans.
std::vector<FreeSpan> freeSpans(const Score& score, int voice, int fromBeat, int toBeat)
{
    // A beat counts as fixed if any of its sixteenths is fixed. Example: beats 0 to 6 with a fixed
    // note in beat 2 give spans [0,2) and [3,6), each with the hold flag false.
    std::vector<FreeSpan> spans;
    int b = fromBeat;
    while (b < toBeat) {
        auto fixedBeat = [&](int beat) {
            for (int u = beat * kUnitsPerBeat; u < (beat + 1) * kUnitsPerBeat; ++u)
                if (score.cells[voice][u].fixed)
                    return true;
            return false;
        };
        if (fixedBeat(b)) {
            ++b;
            continue;
        }
        int e = b;
        while (e < toBeat && !fixedBeat(e))
            ++e;
        spans.push_back({voice, b, e, false});
        b = e;
    }
    return spans;
}

// Bass first, since it carries the harmony, then the top voice, then the inner one; voice indices
// run from the top down.
std::vector<int> writingOrder(int voices)
{
    if (voices == 2)
        return {1, 0};
    return {2, 0, 1};
}

// Writes the free voices of every block in order, remembering the countersubject once it exists
// and the blocks that already use it. All writes go straight into the composition's score. Because
// the generator is shared, the results depend on the order of the calls in run.
class Assembler {
public:
    Assembler(Composition& c, Character character, Rng& r) : comp(c), score(c.score), rng(r)
    {
        style.character = character;
        style.subject = &c.subject;
    }

    void run()
    {
        // Final blocks are written first as hold spans for every voice, without checking silent.
        // The main loop then passes over them.
        const auto& blocks = comp.form.blocks;
        // The final chord is chosen first, so that the closing cadence is written towards it.
        for (const Block& b : blocks)
            if (b.kind == BlockKind::Final)
                for (int v : writingOrder(score.voiceCount))
                    comp.ruleBreaks += writeFreeVoice(score, {v, b.firstBeat, b.firstBeat + b.beats, true}, style, rng);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            // The following block decides whether a voice about to enter rests a beat at the end
            // of this one.
            const Block* next = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
            for (int v : writingOrder(score.voiceCount)) {
                if (b.silent[v])
                    continue;
                switch (b.kind) {
                case BlockKind::Final:
                    break;
                case BlockKind::Episode:
                    writeEpisodeVoice(b, v);
                    break;
                case BlockKind::Entry:
                    writeEntryVoice(b, v, i, next);
                    break;
                case BlockKind::Cadence:
                    writeSpans(b, v, next);
                    break;
                }
            }
        }
    }

private:
    // Three voices breathe before an entry: the voice about to enter rests a beat.
    int restBefore(const Block* next, int v) const
    {
        // The result is a count of beats (0 or 1), which writeSpans subtracts from a span's end.
        return score.voiceCount >= 3 && next && next->kind == BlockKind::Entry && next->voice == v ? 1 : 0;
    }

    void writeSpans(const Block& b, int v, const Block* next)
    {
        const int end = b.firstBeat + b.beats;
        for (FreeSpan s : freeSpans(score, v, b.firstBeat, end)) {
            // Only the span that reaches the block's end is shortened, and only when it is longer
            // than one beat, so the rest never empties a span.
            if (s.toBeat == end && s.toBeat - s.fromBeat > 1)
                s.toBeat -= restBefore(next, v);
            comp.ruleBreaks += writeFreeVoice(score, s, style, rng);
        }
    }

    void writeEntryVoice(const Block& b, int v, std::size_t blockIndex, const Block* next)
    {
        const int start = b.firstBeat * kUnitsPerBeat;
        const int end = (b.firstBeat + b.beats) * kUnitsPerBeat;
        // Wholly free means one free span that begins at the block's first unit; that span may
        // still end before the block does.
        const bool whollyFree = freeSpans(score, v, b.firstBeat, b.firstBeat + b.beats).size() == 1 &&
                                !score.cells[v][start].fixed;
        // The countersubject is copied at most once per block, and not at all when this voice must
        // rest before the next entry.
        if (whollyFree && !counterSubject.empty() && !usedCounterSubjectIn(blockIndex) && restBefore(next, v) == 0) {
            int octave = 0;
            // A copy at the chosen octave is tried first, then seven steps lower and higher than
            // it. If every copy fails, the voice is written freely below.
            if (chooseOctave(score, v, start, counterSubject, 0, octave) && tryCopy(score, v, start, counterSubject, octave)) {
                counterSubjectBlocks.push_back(blockIndex);
                return;
            }
            for (int shift : {-7, 7}) {
                if (tryCopy(score, v, start, counterSubject, octave + shift)) {
                    counterSubjectBlocks.push_back(blockIndex);
                    return;
                }
            }
        }
        writeSpans(b, v, next);
        // The first voice written against the answer becomes the countersubject.
        if (counterSubject.empty() && whollyFree && b.voice >= 0 && blockIndex >= 1) {
            counterSubject = extractFigure(score, v, start, end);
            counterSubjectBlocks.push_back(blockIndex);
        }
    }

    bool usedCounterSubjectIn(std::size_t blockIndex) const
    {
        return std::find(counterSubjectBlocks.begin(), counterSubjectBlocks.end(), blockIndex) !=
               counterSubjectBlocks.end();
    }

    // Writes the voice unit by unit. The first unit is written freely and kept as a model when it
    // forms one free span; each later unit is tried as a copy of the model, moved by its root's
    // distance from the first root.
    void writeEpisodeVoice(const Block& b, int v)
    {
        const int unitBeats = 2 * chordBeats(score.beatsPerBar);
        std::vector<FigureNote> model;
        int modelStart = -1;
        for (std::size_t u = 0; u < b.unitRoots.size(); ++u) {
            const int from = b.firstBeat + static_cast<int>(u) * unitBeats;
            const std::vector<FreeSpan> spans = freeSpans(score, v, from, from + unitBeats);
            if (spans.empty())
                continue;
            // A copy is tried only when the unit's single free span starts at the same offset as
            // the model's. Example: roots {0,-1,-2} move the model by -1 and then -2 steps. A
            // failed copy falls back to free writing.
            if (u > 0 && modelStart >= 0 && spans.size() == 1 && spans[0].fromBeat - from == modelStart) {
                const int shift = b.unitRoots[u] - b.unitRoots[0];
                if (tryCopy(score, v, spans[0].fromBeat * kUnitsPerBeat, model, shift))
                    continue;
            }
            for (const FreeSpan& s : spans)
                comp.ruleBreaks += writeFreeVoice(score, s, style, rng);
            if (u == 0 && spans.size() == 1) {
                modelStart = spans[0].fromBeat - from;
                model = extractFigure(score, v, spans[0].fromBeat * kUnitsPerBeat, spans[0].toBeat * kUnitsPerBeat);
            }
        }
    }

    Composition& comp;
    Score& score;
    Rng& rng;
    Style style;
    std::vector<FigureNote> counterSubject;
    // Block indices in which the countersubject has already been heard or copied.
    std::vector<std::size_t> counterSubjectBlocks;
};

} // namespace

// The seed mixes the set, the index and the attempt number, so each attempt gives the same entry a
// different seed. Subject composition repeats until it returns notes.
Composition composePiece(const CatalogueEntry& entry, std::uint64_t attempt)
{
    Rng rng(0xD01FA7Eull * 1000003ull + static_cast<std::uint64_t>(entry.set) * 7919ull +
            static_cast<std::uint64_t>(entry.index) * 104729ull + attempt * 0x9E3779B97F4A7C15ull);
    Composition comp;
    do
        comp.subject = composeSubject(entry.key, entry.beatsPerBar, entry.character, rng);
    while (comp.subject.notes.empty());
    comp.form = planForm(entry.key, entry.voices, entry.beatsPerBar, comp.subject, rng);

    Score& score = comp.score;
    score.beatsPerBar = entry.beatsPerBar;
    score.voiceCount = entry.voices;
    score.ranges = voiceRanges(entry.voices);
    score.harmony = comp.form.harmony;
    // The score gets one beat per harmony entry of the form, so the form's harmony fixes the
    // piece's length.
    score.resize(static_cast<int>(comp.form.harmony.size()));

    placeEntries(score, comp.form, comp.subject);
    Assembler assembler(comp, entry.character, rng);
    assembler.run();

    // A tempo in the character's range that keeps the piece between 45 and 85 seconds.
    comp.quartersPerMinute = entry.tempoLow + (entry.tempoHigh - entry.tempoLow) * rng.unit();
    const double atTempo = durationSeconds(comp);
    // Playing time varies inversely with tempo, so scaling by atTempo/85 lands exactly on 85
    // seconds. Example: 100 seconds at 80 becomes 80 × 100/85 ≈ 94.1 and 85 seconds.
    if (atTempo > 85.0)
        comp.quartersPerMinute *= atTempo / 85.0;
    else if (atTempo < 45.0)
        comp.quartersPerMinute *= atTempo / 45.0;
    return comp;
}

double durationSeconds(const Composition& c)
{
    // The last two bars slow down: the cadence bar by 6 %, the final chord by 15 %.
    const int beats = c.score.beats();
    const int bar = c.score.beatsPerBar;
    const double beat = 60.0 / c.quartersPerMinute;
    // Every beat before the last two bars plays at the plain tempo. Example: 40 beats in 4/4 at 80
    // give 32 × 0.75 + 3/0.94 + 3/0.85 ≈ 30.72 seconds. A piece shorter than two bars is still
    // charged two full slowed bars.
    const int plain = std::max(0, beats - 2 * bar);
    return plain * beat + bar * beat / 0.94 + bar * beat / 0.85;
}

} // namespace compose
