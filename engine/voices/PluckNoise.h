#pragma once
// The sound of the plectrum: a short burst of pink noise, low-passed by a fourth-order
// Butterworth filter (two cascaded biquads in transposed direct form II) and shaped by
// the difference of two exponentials, which rises from 0 to a peak of 1 and dies away.
// The generator is a 32-bit linear congruential one, seeded from the key, so a note's
// noise is the same every time it is played. Not faded and not damped.
//
// Units: rates in 1/s, times in s, frequencies in Hz; levels as the analysis gives them.

#include <array>
#include <cstdint>

namespace cbx {
struct VoiceData;
}

struct NoiseBiquad {
    double b0 = 0.0, a1 = 0.0, a2 = 0.0;  // b1 = 2 b0 and b2 = b0 are implied (low-pass)
    double s1 = 0.0, s2 = 0.0;

    /// Low-pass with cosine c and sine s of the corner's phase step and the given Q divisor.
    void design(double c, double s, double qDivisor) noexcept;

    double process(double x) noexcept {
        const double y = b0 * x + s1;
        s1 = 2.0 * b0 * x - a1 * y + s2;
        s2 = b0 * x - a2 * y;
        return y;
    }
};

struct PluckNoise {
    double noiseGain = 0.0;
    double envSlow = 0.0, envFast = 0.0;          // the two exponentials; 1 at the start
    double envSlowStep = 0.0, envFastStep = 0.0;  // their per-sample multipliers
    double envNorm = 0.0;                         // makes the envelope peak at 1
    NoiseBiquad lp1, lp2;
    std::array<double, 3> pink{};
    std::uint32_t noiseSeed = 0;

    /// Sets up the burst of a string started on `key` at sample rate fs.
    void start(const cbx::VoiceData& data, int key, double fs) noexcept;

    /// The burst still sounds.
    bool sounding() const noexcept { return envSlow > 1e-6; }

    /// The next sample of the burst (call only while sounding).
    double next() noexcept {
        noiseSeed = noiseSeed * 1664525u + 1013904223u;
        const double w = static_cast<double>(noiseSeed >> 8) * 0x1p-23 - 1.0;  // uniform in [-1, 1)
        pink[0] = 0.99765 * pink[0] + 0.099046 * w;
        pink[1] = 0.963 * pink[1] + 0.2965164 * w;
        pink[2] = 0.57 * pink[2] + 1.0526913 * w;
        const double x = pink[0] + pink[1] + pink[2] + 0.1848 * w;
        const double y = lp2.process(lp1.process(x));
        const double out = (envSlow - envFast) * y * noiseGain * envNorm;
        envSlow *= envSlowStep;
        envFast *= envFastStep;
        return out;
    }

    /// Ends the fast exponential once it no longer changes the envelope: it is then far
    /// below the slow one's last audible value, and stepping it on would reach subnormals.
    void settle() noexcept {
        if (envFast < 1e-30) envFast = 0.0;
    }
};
