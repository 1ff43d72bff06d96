// The tuner's correction, measured on rendered audio of the built-in instrument on its
// board with coupling on. Without it the board pulls strings near its resonances well
// off the table. With it a string in one plane of vibration (the fundamental's root of
// the coupled system stands alone) sounds within half a cent of the table.

#include "BuiltInStrings.h"
#include "SpectrumPeak.h"
#include "tuning/Tuning.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double fs = 48000.0;

const builtin::Compass& fixture() {
    static const builtin::Compass f{fs};
    return f;
}

// How far in cents the key's fundamental sounds from the table, board coupling on.
double centsOff(int key, const Tuning& tuning, bool corrected, std::shared_ptr<const cbx::VoiceData> data = nullptr) {
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(fs);
    engine->keyFrequency = [&tuning](int k) { return tuning.keyFrequency(k); };
    engine->tunerCorrection = corrected;
    engine->setBoardBank(fixture().bank);
    engine->render(nullptr, 0, 0, 1.0f);  // adopts the board
    engine->noteOn(key, data ? data : fixture().keys[static_cast<std::size_t>(key)]);
    const std::vector<float> out = builtin::renderSeconds(*engine, 0.9);
    const double expected = tuning.keyFrequency(key);
    const double measured = spectrum::peakFrequency(out, static_cast<std::size_t>(0.05 * fs),
                                                    static_cast<std::size_t>(0.8 * fs), expected, 40.0, fs);
    return 1200.0 * std::log2(measured / expected);
}

}  // namespace

TEST(TunerCorrection, AStringInOnePlaneLandsOnTheTable) {
    Tuning tuning;
    tuning.refresh(0.0f, 1.0f, 0.0f);  // A = 392 Hz, quarter-comma meantone on C
    for (int key : {31, 33, 35, 43, 47}) {
        auto data = std::make_shared<cbx::VoiceData>(*fixture().keys[static_cast<std::size_t>(key)]);
        std::erase_if(data->partials, [](const cbx::PartialSpec& p) { return p.secondPolarization; });
        EXPECT_GT(std::abs(centsOff(key, tuning, false, data)), 0.6) << "key " << key << " needs no correction";
        EXPECT_NEAR(centsOff(key, tuning, true, data), 0.0, 0.5) << "key " << key;
    }
}

TEST(TunerCorrection, WithoutItTheBoardPullsStringsOffTheTable) {
    Tuning tuning;
    tuning.refresh(2.0f, 1.0f, 0.0f);  // A = 440 Hz
    double worst = 0.0;
    for (int key : {35, 36, 38, 39}) worst = std::max(worst, std::abs(centsOff(key, tuning, false)));
    EXPECT_GT(worst, 5.0);
}
