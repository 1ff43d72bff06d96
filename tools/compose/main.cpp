// dulvane-compose: writes the thirty built-in pieces as standard MIDI files.
//
//   dulvane-compose OUTPUT_DIR [--only FILE.mid] [--dump]
//
// Every piece is composed from a seed made of its set and index; a draft that the
// checker faults is discarded and the next draft (the next seed) is tried, so the
// output is the same on every run and machine. The program prints one line per
// piece (bars, seconds, notes, compass, drafts) and fails if a piece has no clean
// draft. --dump also prints the voices, one beat per line, for reading the music.
#include "Catalogue.h"
#include "Checker.h"
#include "Composer.h"
#include "Performance.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string noteName(int pitch)
{
    static const char* names[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    if (pitch < 0)
        return ".";
    return std::string(names[pitch % 12]) + std::to_string(pitch / 12 - 1);
}

void dump(const compose::Composition& c)
{
    const compose::Score& s = c.score;
    std::printf("subject:");
    for (std::size_t i = 0; i < c.subject.notes.size(); ++i) {
        const compose::FigureNote& n = c.subject.notes[i];
        std::printf(" %s/%d", noteName(s.harmony[0].key.pitchOf(n.step, 0)).c_str(), n.length);
    }
    std::printf("\n");
    for (int beat = 0; beat < s.beats(); ++beat) {
        const compose::Harmony& h = s.harmony[beat];
        std::printf("%3d.%d  key %-3s%s ch %d |", beat / s.beatsPerBar + 1, beat % s.beatsPerBar + 1,
                    noteName(h.key.tonicPc + 60).c_str(), h.key.minor ? "m" : " ", h.chord.root + 1);
        for (int v = 0; v < s.voiceCount; ++v) {
            std::string line;
            for (int u = beat * compose::kUnitsPerBeat; u < (beat + 1) * compose::kUnitsPerBeat; ++u) {
                const compose::Cell& cell = s.cells[v][u];
                std::string item = cell.pitch < 0 ? "." : cell.attack ? noteName(cell.pitch) : "-";
                if (cell.fixed && cell.attack)
                    item += "*";
                item.resize(5, ' ');
                line += item;
            }
            std::printf(" %s|", line.c_str());
        }
        std::printf("\n");
    }
}

// Whether the seven most frequent pitch classes belong to the key (in minor, its
// natural scale plus the raised sixth and seventh) and its tonic triad is among the
// five most frequent: the same test the plug-in's tests apply to the embedded files.
bool fitsKey(const compose::Composition& c, const compose::Key& key)
{
    int count[12] = {};
    for (int v = 0; v < c.score.voiceCount; ++v)
        for (const compose::Note& n : c.score.notes(v))
            ++count[n.pitch % 12];
    int order[12];
    for (int i = 0; i < 12; ++i)
        order[i] = i;
    std::stable_sort(order, order + 12, [&](int a, int b) { return count[a] > count[b]; });
    bool allowed[12] = {};
    for (int d = 0; d < 7; ++d)
        allowed[(key.tonicPc + key.semitoneOf(d)) % 12] = true;
    if (key.minor) {
        allowed[(key.tonicPc + 9) % 12] = true;
        allowed[(key.tonicPc + 11) % 12] = true;
    }
    for (int i = 0; i < 7; ++i)
        if (!allowed[order[i]])
            return false;
    for (int d : {0, 2, 4}) {
        const int pc = (key.tonicPc + key.semitoneOf(d)) % 12;
        if (std::find(order, order + 5, pc) == order + 5)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: dulvane-compose OUTPUT_DIR [--only FILE.mid] [--dump]\n";
        return 2;
    }
    const std::string outDir = argv[1];
    std::string only;
    bool dumpScores = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--dump")
            dumpScores = true;
        else {
            std::cerr << "unknown argument " << arg << "\n";
            return 2;
        }
    }

    int failures = 0;
    for (const compose::CatalogueEntry& entry : compose::catalogue()) {
        if (!only.empty() && entry.fileName != only)
            continue;
        constexpr int kDrafts = 400;
        compose::Composition best;
        compose::CheckReport report;
        int draft = 0;
        for (; draft < kDrafts; ++draft) {
            best = compose::composePiece(entry, static_cast<std::uint64_t>(draft));
            report = compose::checkScore(best.score);
            if (report.clean() && best.ruleBreaks == 0 && fitsKey(best, entry.key))
                break;
        }
        const bool clean = draft < kDrafts;
        if (!clean)
            ++failures;
        const double seconds = compose::durationSeconds(best);
        std::printf("%-13s %-36s %2d bars %5.1f s  q=%5.1f  %4d notes  MIDI %d-%d  draft %d%s\n", entry.fileName.c_str(),
                    entry.title.c_str(), best.score.beats() / best.score.beatsPerBar, seconds, best.quartersPerMinute,
                    report.notes, report.lowest, report.highest, draft, clean ? "" : "  NOT CLEAN");
        if (!clean)
            std::printf("    %s, free-voice faults %d\n", report.summary().c_str(), best.ruleBreaks);
        if (dumpScores)
            dump(best);
        if (!clean)
            continue;
        const std::vector<std::uint8_t> bytes = compose::performToMidi(entry, best);
        std::ofstream out(outDir + "/" + entry.fileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "cannot write " << outDir << "/" << entry.fileName << "\n";
            return 1;
        }
    }
    return failures == 0 ? 0 : 1;
}
