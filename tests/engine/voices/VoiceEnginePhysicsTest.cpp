// The sound itself, measured from rendered samples: the built-in instrument's strings
// sound at the tuning table's frequency, and a partial's level falls by 60 dB in its t60,
// at 44.1 and 48 kHz.

#include "BuiltInStrings.h"
#include "SpectrumPeak.h"
#include "strings/StringAnalysis.h"
#include "tuning/Tuning.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace {

double spectrumAt(const std::vector<float>& x, std::size_t from, std::size_t length, double f, double fs) {
    return spectrum::at(x, from, length, f, fs);
}

using spectrum::peakFrequency;

class RenderedString : public ::testing::TestWithParam<double> {};

TEST_P(RenderedString, SoundsAtTheTuningTablesFrequency) {
    const double fs = GetParam();
    const builtin::Strings builtIn(fs);
    Tuning tuning;
    tuning.refresh(1.0f, 1.0f, 0.0f);  // A = 415 Hz, quarter-comma meantone on C
    for (int key : {45, 60, 64, 68, 76}) {
        auto engine = std::make_unique<VoiceEngine>();
        engine->prepare(fs);
        engine->coupling = false;  // and no board: every partial radiates directly
        engine->keyFrequency = [&tuning](int k) { return tuning.keyFrequency(k); };
        engine->noteOn(key, builtIn.key(key, fs));
        const auto out = builtin::renderSeconds(*engine, 1.6);
        const double expected = tuning.keyFrequency(key);
        const double measured = peakFrequency(out, static_cast<std::size_t>(0.1 * fs),
                                              static_cast<std::size_t>(1.5 * fs), expected, 30.0, fs);
        EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 0.5)
            << "key " << key << ": " << measured << " Hz against " << expected << " Hz";
    }
}

TEST_P(RenderedString, FundamentalFallsSixtyDecibelsInItsT60) {
    const double fs = GetParam();
    const builtin::Strings builtIn(fs);
    for (int key : {48, 69}) {
        // The fundamental partial alone, with its own life.
        auto data = builtIn.key(key, fs);
        ASSERT_FALSE(data->partials.empty());
        const cbx::PartialSpec fundamental = data->partials.front();
        data->partials = {fundamental};
        data->longestT60 = fundamental.t60;
        data->noiseGain = 0.0;
        ASSERT_LT(fundamental.t60, 40.0);

        auto engine = std::make_unique<VoiceEngine>();
        engine->prepare(fs);
        engine->noteOn(key, data);
        const double t1 = 0.3, window = 0.2;
        const auto out = builtin::renderSeconds(*engine, t1 + fundamental.t60 + window);
        const auto length = static_cast<std::size_t>(window * fs);
        const auto at = [&](double t) { return static_cast<std::size_t>((t - window / 2) * fs); };
        const double early = spectrumAt(out, at(t1), length, fundamental.frequencyHz, fs);
        const double late = spectrumAt(out, at(t1 + fundamental.t60), length, fundamental.frequencyHz, fs);
        const double dropDb = 20.0 * std::log10(early / late);
        EXPECT_NEAR(dropDb, 60.0, 3.0) << "key " << key << ", t60 " << fundamental.t60 << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, RenderedString, ::testing::Values(44100.0, 48000.0),
                         [](const auto& p) { return p.param == 44100.0 ? "At44k1" : "At48k"; });

}  // namespace
