// The ear's two measures on sounds whose answer is known: a stiff string's partial
// series (its f0 found through the stretch of its partials), the loudest of two
// components within a semitone, and two components of equal level heard as rivals.

#include "tuning/HeardPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct Component {
    double hz;
    double amplitude;
};

std::vector<float> sound(const std::vector<Component>& components) {
    std::vector<float> x(static_cast<std::size_t>(tuner::Listening::renderSeconds * fs));
    for (std::size_t j = 0; j < x.size(); ++j) {
        double v = 0.0;
        for (const auto& c : components) v += c.amplitude * std::sin(2.0 * pi * c.hz * static_cast<double>(j) / fs);
        x[j] = static_cast<float>(v * std::exp(-1.5 * static_cast<double>(j) / fs));
    }
    return x;
}

// Partials 1..8 of a stiff string, f_n = n f0 sqrt(1 + B n^2), falling 3 dB each.
std::vector<Component> stiffString(double f0, double b) {
    std::vector<Component> partials;
    for (int n = 1; n <= 8; ++n)
        partials.push_back({n * f0 * std::sqrt(1.0 + b * n * n), 0.1 * std::pow(10.0, -3.0 * (n - 1) / 20.0)});
    return partials;
}

double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

}  // namespace

TEST(HeardPitch, TheSeriesGivesTheStringsF0ThroughItsStretch) {
    struct Case {
        double f0;
        double b;
    };
    for (const Case c : {Case{49.0, 2e-4}, Case{196.0, 5e-5}, Case{880.0, 1e-5}, Case{261.6, 0.0}}) {
        SCOPED_TRACE(c.f0);
        const auto x = sound(stiffString(c.f0, c.b));
        tuner::PitchListener ear;
        // Asked about a note 7 cents above the string: the series still finds the string.
        const double note = c.f0 * std::exp2(7.0 / 1200.0);
        const tuner::HeardPitch heard = ear.listen(x.data(), x.size(), fs, note);
        EXPECT_NEAR(cents(heard.seriesHz, c.f0), 0.0, 0.05);
        EXPECT_NEAR(cents(heard.peakHz, c.f0 * std::sqrt(1.0 + c.b)), 0.0, 0.05);
        EXPECT_EQ(heard.rivalHz, 0.0);
        EXPECT_EQ(heard.seriesRivalHz, 0.0);
    }
}

TEST(HeardPitch, TheLoudestWithinASemitoneAndRivalsOfEqualLevel) {
    tuner::PitchListener ear;
    const double note = 220.0;
    // A board mode 40 cents below, louder than the string: the loudest sound is the mode's.
    const double mode = note * std::exp2(-40.0 / 1200.0);
    auto x = sound({{note, 0.05}, {mode, 0.1}, {note * std::exp2(150.0 / 1200.0), 0.5}});
    tuner::HeardPitch heard = ear.listen(x.data(), x.size(), fs, note);
    EXPECT_NEAR(cents(heard.peakHz, mode), 0.0, 0.05) << "a louder sound beyond the semitone is not near the note";
    EXPECT_EQ(heard.rivalHz, 0.0);
    // Two components of the same level: either may be taken, and the other is the rival.
    x = sound({{note, 0.1}, {mode, 0.1}});
    heard = ear.listen(x.data(), x.size(), fs, note);
    const bool modeLoudest = std::abs(cents(heard.peakHz, mode)) < 0.1;
    EXPECT_NEAR(cents(heard.peakHz, modeLoudest ? mode : note), 0.0, 0.1);
    EXPECT_NEAR(cents(heard.rivalHz, modeLoudest ? note : mode), 0.0, 0.1);
    // Silence and a note without partials: nothing is heard.
    x.assign(x.size(), 0.0f);
    heard = ear.listen(x.data(), x.size(), fs, note);
    EXPECT_EQ(heard.seriesHz, 0.0);
}
