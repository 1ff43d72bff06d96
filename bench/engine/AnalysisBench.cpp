// The whole build of the built-in instrument at 48 kHz, as the string bank's thread does
// it: the soundboard, every key's design and analysis, and the live board bank.

#include "strings/BoardBank.h"
#include "strings/StringAnalysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

void AnalysisBuiltInInstrument48k(benchmark::State& state) {
    cbx::Instrument instrument;
    std::string error;
    if (!cbx::readInstrument(cbx::builtInInstrumentText(), instrument, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double rate = 48000.0;
    for (auto _ : state) {
        const cbx::Soundboard board = cbx::buildSoundboard(instrument.board, 1.5 * std::min(20000.0, 0.49 * rate));
        for (int key = instrument.rules.lowNote; key <= instrument.rules.highNote; ++key) {
            cbx::VoiceData voice = cbx::analyseString(cbx::designString(instrument, key), board, rate);
            benchmark::DoNotOptimize(voice.partials.data());
        }
        const cbx::BoardBank bank(board, 64);
        benchmark::DoNotOptimize(bank.modeCount);
    }
}
BENCHMARK(AnalysisBuiltInInstrument48k)->Unit(benchmark::kMillisecond);

// The lowest key alone: the longest analysis (320 partials), dominated by its mobility sums.
void AnalysisKey31(benchmark::State& state) {
    cbx::Instrument instrument;
    std::string error;
    cbx::readInstrument(cbx::builtInInstrumentText(), instrument, error);
    const cbx::Soundboard board = cbx::buildSoundboard(instrument.board, 30000.0);
    const cbx::StringDesign design = cbx::designString(instrument, 31);
    for (auto _ : state) {
        cbx::VoiceData voice = cbx::analyseString(design, board, 48000.0);
        benchmark::DoNotOptimize(voice.partials.data());
    }
}
BENCHMARK(AnalysisKey31)->Unit(benchmark::kMillisecond);

}  // namespace
