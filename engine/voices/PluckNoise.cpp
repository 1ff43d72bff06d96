#include "voices/PluckNoise.h"

#include "voices/VoiceData.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double pi = 3.14159265358979323846;
}

void NoiseBiquad::design(double c, double s, double qDivisor) noexcept {
    const double alpha = s / qDivisor;
    b0 = (1.0 - c) / 2.0 / (1.0 + alpha);
    a1 = -2.0 * c / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);
    s1 = s2 = 0.0;
}

void PluckNoise::start(const cbx::VoiceData& data, int key, double fs) noexcept {
    noiseGain = data.noiseGain;
    const double a = std::max(0.1, data.noiseDecay);
    const double b = 1.0 / std::max(0.0001, data.noiseAttack);
    const double tPeak = std::log(b / a) / (b - a);
    envNorm = 1.0 / (std::exp(-a * tPeak) - std::exp(-b * tPeak));
    // Equal rates make the two exponentials cancel: there is no burst to normalise.
    if (!std::isfinite(envNorm)) envNorm = 0.0;
    envSlow = envFast = 1.0;
    envSlowStep = std::exp(-a / fs);
    envFastStep = std::exp(-b / fs);

    // A cut-off below 0 Hz would make the filter unstable; 0 Hz leaves it silent.
    const double fc = std::max(0.0, std::min(0.4 * fs, data.noiseCutoffHz));
    const double w = 2.0 * pi * fc / fs;
    const double c = std::cos(w);
    const double s = std::sin(w);
    lp1.design(c, s, 1.0823922);  // Q = 0.5411961
    lp2.design(c, s, 2.613126);   // Q = 1.306563
    pink = {0.0, 0.0, 0.0};
    noiseSeed = static_cast<std::uint32_t>(key) * 7919u + 22222u;
}
