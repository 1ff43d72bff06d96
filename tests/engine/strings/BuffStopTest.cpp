// The buff stop, measured on rendered audio of the built-in instrument's strings: with
// the pads on, each partial's decay rate grows by what a dashpot near the nut predicts
// (most for partials that move there, little for the fundamental), and switching the
// stop under a sounding string leaves no step in the sound.

#include "BuiltInStrings.h"
#include "SpectrumPeak.h"
#include "strings/BuffStop.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double fs = 48000.0;

// The key's string with its first polarisation only and no pluck noise, so each partial
// stands alone in the spectrum; no board, so every partial radiates directly.
std::shared_ptr<cbx::VoiceData> plainString(int key) {
    static const builtin::Strings strings(fs);
    auto data = strings.key(key, fs);
    std::erase_if(data->partials, [](const cbx::PartialSpec& p) { return p.secondPolarization; });
    data->noiseGain = 0.0;
    return data;
}

std::vector<float> pluck(const std::shared_ptr<cbx::VoiceData>& data, bool buffOn, double seconds) {
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(fs);
    engine->buffStop = buffOn;
    engine->noteOn(60, data);
    return builtin::renderSeconds(*engine, seconds);
}

// A partial's amplitude decay rate in 1/s, from its level in two 40 ms windows.
double decayRate(const std::vector<float>& x, double f, double t1, double t2) {
    const auto length = static_cast<std::size_t>(0.04 * fs);
    const auto at = [&](double t) { return static_cast<std::size_t>(t * fs) - length / 2; };
    return std::log(spectrum::at(x, at(t1), length, f, fs) / spectrum::at(x, at(t2), length, f, fs)) / (t2 - t1);
}

}  // namespace

TEST(BuffStop, DecayRatesGrowWithPartialNumberAsThePadsPredict) {
    for (const int key : {48, 60, 72}) {
        const auto data = plainString(key);
        const std::vector<float> open = pluck(data, false, 0.5);
        const std::vector<float> buffed = pluck(data, true, 0.5);
        double fundamentalRatio = 0.0, fastestRatio = 0.0;
        for (const cbx::PartialSpec& p : data->partials) {
            const int k = buff::partialNumber(*data, p);
            if (k > 16) break;
            SCOPED_TRACE(testing::Message() << "key " << key << ", partial " << k);
            const double predicted = buff::lossRate(*data, p);
            const double before = decayRate(open, p.frequencyHz, 0.06, 0.16);
            const double after = decayRate(buffed, p.frequencyHz, 0.06, 0.16);
            EXPECT_NEAR(after - before, predicted, 0.1 * predicted + 0.3);
            if (k == 1) fundamentalRatio = after / before;
            fastestRatio = std::max(fastestRatio, after / before);
        }
        SCOPED_TRACE(testing::Message() << "key " << key);
        EXPECT_LT(fundamentalRatio, 1.6);  // the fundamental, nearly still at the pad, changes little
        EXPECT_GT(fastestRatio, 4.0);      // the partials that move there die several times faster
    }
}

TEST(BuffStop, SwitchingUnderASoundingStringLeavesNoStep) {
    const auto data = plainString(60);
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(fs);
    engine->noteOn(60, data);
    std::vector<float> out = builtin::renderSeconds(*engine, 0.2);
    engine->buffStop = true;
    const std::vector<float> rest = builtin::renderSeconds(*engine, 0.05);
    const std::size_t at = out.size();
    out.insert(out.end(), rest.begin(), rest.end());

    // The largest sample-to-sample change around the switch is no larger than just before it.
    const auto largestStep = [&out](std::size_t from, std::size_t to) {
        float largest = 0.0f;
        for (std::size_t i = from; i < to; ++i) largest = std::max(largest, std::abs(out[i + 1] - out[i]));
        return largest;
    };
    const auto ms = static_cast<std::size_t>(0.001 * fs);
    EXPECT_LE(largestStep(at - 1, at + ms), 1.02f * largestStep(at - 10 * ms, at - 1));
}
