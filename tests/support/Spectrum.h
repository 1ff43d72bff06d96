#pragma once
// Spectral measures on rendered audio: the magnitude of a Hann-windowed stretch at any
// frequency (a direct sum, not bound to bins), and the frequency of the strongest peak
// near a given one, found by a golden-section search on that magnitude.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace spectrum {

/// Magnitude of the Hann-windowed spectrum of x[from, from + length) at f Hz.
template <typename Sample>
double at(const std::vector<Sample>& x, std::size_t from, std::size_t length, double f, double fs) {
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    std::complex<double> phasor = 1.0;
    for (std::size_t j = 0; j < length; ++j) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (double(j) + 0.5) / double(length));
        sum += w * double(x[from + j]) * phasor;
        phasor *= step;
        if (j % 1024 == 1023) phasor /= std::abs(phasor);
    }
    return std::abs(sum);
}

/// The frequency of the strongest spectral peak within +-cents of `near`: a
/// golden-section search on the windowed spectrum, which interpolates between bins exactly.
template <typename Sample>
double peakFrequency(const std::vector<Sample>& x, std::size_t from, std::size_t length, double near, double cents,
                     double fs) {
    double lo = near * std::exp2(-cents / 1200.0), hi = near * std::exp2(cents / 1200.0);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = at(x, from, length, a, fs), fb = at(x, from, length, b, fs);
    for (int i = 0; i < 50; ++i) {
        if (fa > fb) {
            hi = b, b = a, fb = fa;
            a = hi - g * (hi - lo);
            fa = at(x, from, length, a, fs);
        } else {
            lo = a, a = b, fa = fb;
            b = lo + g * (hi - lo);
            fb = at(x, from, length, b, fs);
        }
    }
    return 0.5 * (lo + hi);
}

}  // namespace spectrum
