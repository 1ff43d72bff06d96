// The tuner's correction: a whole table of the built-in instrument made by ear at 48 kHz,
// as the tuner's worker makes it after the strings are strung, at the default pitch and
// temperament (A = 415 Hz, quarter-comma meantone) and at A = 440 Hz in equal
// temperament (more strings pulled by the board there). Counters: measurements (a string
// plucked and listened to) per string.

#include "strings/BoardBank.h"
#include "strings/StringAnalysis.h"
#include "tuning/EarTuner.h"
#include "tuning/Tuning.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

void EarTunerBuiltInTable48k(benchmark::State& state) {
    cbx::Instrument instrument;
    std::string error;
    if (!cbx::readInstrument(cbx::builtInInstrumentText(), instrument, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double rate = 48000.0;
    const cbx::Soundboard board = cbx::buildSoundboard(instrument.board, 1.5 * std::min(20000.0, 0.49 * rate));
    const auto bank = std::make_shared<const cbx::BoardBank>(board, 64);
    std::vector<std::shared_ptr<const cbx::VoiceData>> strings(128);
    for (int key = instrument.rules.lowNote; key <= instrument.rules.highNote; ++key)
        strings[static_cast<std::size_t>(key)] =
            std::make_shared<const cbx::VoiceData>(cbx::analyseString(cbx::designString(instrument, key), board, rate));
    Tuning tuning;
    tuning.refresh(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)), 0.0f);
    long measurements = 0;
    for (auto _ : state) {
        tuner::EarTuner ear;
        const auto table = ear.tune({&strings, nullptr, bank, rate, &tuning.table(), false});
        benchmark::DoNotOptimize(table.get());
        measurements += ear.measurements();
    }
    const double keys = instrument.rules.highNote - instrument.rules.lowNote + 1;
    state.counters["measurements/string"] =
        benchmark::Counter(static_cast<double>(measurements) / keys, benchmark::Counter::kAvgIterations);
}
// {pitch choice, temperament choice}: {1, 1} A = 415 Hz quarter-comma meantone; {2, 0} A = 440 Hz equal.
BENCHMARK(EarTunerBuiltInTable48k)->Args({1, 1})->Args({2, 0})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
