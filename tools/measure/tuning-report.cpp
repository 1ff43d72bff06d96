// dulvane-tuning-report: how true the tuner's correction tunes, as a listener hears it.
// For each instrument, choir, pitch standard and temperament, every key is played alone
// with the correction off and on (KeyPitches.h) and judged by both measures: the loudest
// sound within a semitone of the table, and the pitch of partials 2..6. Prints one
// Markdown row per setting: the keys within 0.5 cent by both measures (off -> on), the
// keys the correction makes worse than none by more than 0.5 cent by either measure
// (none, when it works as meant), and the keys left off the table with their figures.
//
//   dulvane-tuning-report [--instrument NAME]... [--choir N] [--pitch P]... [--temperament T]...
//
// Without options: the built-in instrument ("" names it) and the library, every choir,
// all seven pitch standards, Equal, quarter-comma meantone, Werckmeister III and Vallotti
// (336 settings, about an hour of one core). Exits with 1 when the correction made any
// key worse than none.

#include "KeyPitches.h"

#include "instrument/InstrumentLibrary.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double onTableCents = 0.5;

bool within(const measure::KeyPitch& k)
{
    return std::abs(k.peakCents) <= onTableCents && std::abs(k.seriesCents) <= onTableCents;
}

std::string figure(double cents)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", cents);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    std::vector<std::string> instruments, pitches, temperaments;
    int onlyChoir = 0;  // 1 .. 3; 0: every choir
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--instrument")
            instruments.emplace_back(argv[i + 1]);
        else if (option == "--pitch")
            pitches.emplace_back(argv[i + 1]);
        else if (option == "--choir")
            onlyChoir = std::atoi(argv[i + 1]);
        else if (option == "--temperament")
            temperaments.emplace_back(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (instruments.empty()) {
        instruments.emplace_back("");
        for (const auto& entry : cbx::instrumentLibrary())
            instruments.push_back(entry.name);
    }
    if (pitches.empty())
        pitches = {"392", "415", "430", "435", "440", "442", "466"};
    if (temperaments.empty())
        temperaments = {"Equal", "quarter-comma", "Werckmeister III", "Vallotti"};

    std::printf("| Instrument | Choir | A = | Temperament | Within 0.5 cent, off -> on | Worse than none | Off the table with the correction (key: loudest, series; uncorrected) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    int worseTotal = 0;
    for (const auto& instrument : instruments) {
        const int choirs = measure::choirCount(instrument);
        for (int choir = onlyChoir > 0 ? onlyChoir - 1 : 0; choir < (onlyChoir > 0 ? std::min(onlyChoir, choirs) : choirs);
             ++choir)
            for (const auto& pitch : pitches)
                for (const auto& temperament : temperaments) {
                    measure::Setting setting{instrument, pitch, temperament, choir, false};
                    std::vector<measure::KeyPitch> off, on;
                    std::string error;
                    if (!measure::keyPitches(setting, {}, off, error)) {
                        std::fprintf(stderr, "%s\n", error.c_str());
                        return 1;
                    }
                    setting.correction = true;
                    if (!measure::keyPitches(setting, {}, on, error)) {
                        std::fprintf(stderr, "%s\n", error.c_str());
                        return 1;
                    }
                    int withinOff = 0, withinOn = 0;
                    std::string worse, wolves;
                    for (std::size_t i = 0; i < on.size() && i < off.size(); ++i) {
                        withinOff += within(off[i]);
                        withinOn += within(on[i]);
                        const bool worsePeak = std::abs(on[i].peakCents) > std::abs(off[i].peakCents) + onTableCents ||
                                               (std::isnan(on[i].peakCents) && !std::isnan(off[i].peakCents));
                        const bool worseSeries =
                            std::abs(on[i].seriesCents) > std::abs(off[i].seriesCents) + onTableCents ||
                            (std::isnan(on[i].seriesCents) && !std::isnan(off[i].seriesCents));
                        const std::string row = std::to_string(on[i].key) + ": " + figure(on[i].peakCents) + ", " +
                                                figure(on[i].seriesCents) + " (" + figure(off[i].peakCents) + ", " +
                                                figure(off[i].seriesCents) + ")";
                        if (worsePeak || worseSeries) {
                            worse += (worse.empty() ? "" : "; ") + row;
                            ++worseTotal;
                        }
                        if (!within(on[i]))
                            wolves += (wolves.empty() ? "" : "; ") + row;
                    }
                    std::printf("| %s | %d | %s | %s | %d -> %d of %zu | %s | %s |\n",
                                instrument.empty() ? "Dulvane single" : instrument.c_str(), choir + 1, pitch.c_str(),
                                temperament.c_str(), withinOff, withinOn, on.size(), worse.empty() ? "none" : worse.c_str(),
                                wolves.empty() ? "none" : wolves.c_str());
                    std::fflush(stdout);
                }
    }
    return worseTotal == 0 ? 0 : 1;
}
