// The key-release sound, measured on rendered audio of the built-in instrument on its
// board: the same note released with and without it differs only from the release on,
// and the difference (the engine is linear, so it is the release sound itself) is a
// transient that starts at once, lies mostly in the board's low modes and sits where it
// was designed against the pluck. Only a key coming up makes it: not the pedal, not
// all-notes-off.

#include "BuiltInStrings.h"
#include "DecayMeasure.h"
#include "voices/ReleaseSound.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr double hold = 0.5;  // seconds from pluck to release

struct Fixture {
    builtin::Strings strings{fs};
    std::shared_ptr<const cbx::BoardBank> bank = strings.bank();
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

enum class Lift { key, pedal, allNotesOff };

// Plucks `key`, lets it ring for `hold` seconds, then ends it in the given way.
std::vector<float> play(const std::shared_ptr<const cbx::VoiceData>& data, int key, float level, Lift lift,
                        double total = 1.0) {
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(fs);
    engine->setBoardBank(fixture().bank);
    engine->render(nullptr, 0, 0, 1.0f);  // adopts the board
    engine->releaseLevel = level;
    if (lift == Lift::pedal) engine->setSustain(true);
    engine->noteOn(key, data);
    std::vector<float> out = builtin::renderSeconds(*engine, hold);
    switch (lift) {
        case Lift::key: engine->noteOff(key); break;
        case Lift::pedal: engine->noteOff(key), engine->setSustain(false); break;
        case Lift::allNotesOff: engine->allNotesOff(); break;
    }
    const std::vector<float> rest = builtin::renderSeconds(*engine, total - hold);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Energy of the loudest window of `window` samples in x[from, to).
double loudestWindow(const std::vector<double>& x, std::size_t from, std::size_t to, std::size_t window,
                     std::size_t* at = nullptr) {
    double best = 0.0;
    for (std::size_t w = from; w + window <= to; w += window / 4) {
        double e = 0.0;
        for (std::size_t i = w; i < w + window; ++i) e += x[i] * x[i];
        if (e > best) {
            best = e;
            if (at) *at = w;
        }
    }
    return best;
}

double energy(const std::vector<double>& x) {
    double e = 0.0;
    for (double v : x) e += v * v;
    return e;
}

}  // namespace

TEST(ReleaseSound, ATransientAtTheReleaseMostlyInTheBoardsLowModesAtItsDesignedLevel) {
    const auto release = static_cast<std::size_t>(hold * fs);
    const auto tenMs = static_cast<std::size_t>(0.01 * fs);
    struct Case {
        int key;
        float level;
    };
    for (const Case c : {Case{36, 1.0f}, Case{60, 1.0f}, Case{79, 1.0f}, Case{60, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " at " << c.level * 100.0f << " %");
        const auto data = fixture().strings.key(c.key, fs);
        const std::vector<float> plain = play(data, c.key, 0.0f, Lift::key);
        const std::vector<float> withRelease = play(data, c.key, c.level, Lift::key);

        // Nothing differs before the key comes up.
        ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<long>(release), withRelease.begin()));
        std::vector<double> difference(plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) difference[i] = double(withRelease[i]) - double(plain[i]);

        // It starts at once and is loudest within a few milliseconds.
        double peak = 0.0;
        for (double v : difference) peak = std::max(peak, std::abs(v));
        ASSERT_GT(peak, 0.0);
        std::size_t onset = release;
        while (std::abs(difference[onset]) < 1e-3 * peak) ++onset;
        EXPECT_LT(onset - release, static_cast<std::size_t>(0.001 * fs));
        std::size_t loudestAt = 0;
        const double releaseEnergy = loudestWindow(difference, release, difference.size(), tenMs, &loudestAt);
        EXPECT_LT(loudestAt - release, static_cast<std::size_t>(0.01 * fs));

        // Its level against the pluck's loudest 10 ms, as designed, and in proportion to the setting.
        std::vector<double> pluck(plain.begin(), plain.begin() + static_cast<long>(release));
        const double pluckEnergy = loudestWindow(pluck, 0, pluck.size(), tenMs);
        const double levelDb = 10.0 * std::log10(releaseEnergy / pluckEnergy);
        EXPECT_NEAR(levelDb, ReleaseSound::designLevelDb + 20.0 * std::log10(c.level), 5.0);

        // Mostly the board's low modes: under the bank's top mode, and most of it in the lower half of that.
        const std::vector<float> after(difference.begin() + static_cast<long>(release), difference.end());
        const double total = energy(std::vector<double>(after.begin(), after.end()));
        const double top = fixture().bank->topFrequencyHz;
        EXPECT_GT(energy(decay::band(after, fs, 0.0, top)) / total, 0.8);
        EXPECT_GT(energy(decay::band(after, fs, 0.0, top / 2.0)) / total, 0.6);
    }
}

TEST(ReleaseSound, OnlyAKeyComingUpMakesIt) {
    const int key = 55;
    const auto data = fixture().strings.key(key, fs);
    for (const Lift lift : {Lift::pedal, Lift::allNotesOff}) {
        EXPECT_EQ(play(data, key, 1.0f, lift), play(data, key, 0.0f, lift)) << (lift == Lift::pedal ? "pedal" : "all off");
    }
    EXPECT_NE(play(data, key, 1.0f, Lift::key), play(data, key, 0.0f, Lift::key));
}
