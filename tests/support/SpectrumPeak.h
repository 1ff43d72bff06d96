#pragma once
// Measuring pitch on rendered audio: the magnitude of the Hann-windowed spectrum at any
// frequency (not only at bins), and the frequency of the strongest peak near a given one,
// found by a golden-section search on that spectrum. For one decaying partial the search
// lands on its frequency to far better than a hundredth of a cent.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace spectrum {

inline constexpr double pi = 3.14159265358979323846;

/// Magnitude of the Hann-windowed spectrum of x[from, from + length) at f Hz.
inline double at(const std::vector<float>& x, std::size_t from, std::size_t length, double f, double fs) {
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * f / fs);
    std::complex<double> phasor = 1.0;
    for (std::size_t j = 0; j < length; ++j) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (j + 0.5) / length);
        sum += w * double(x[from + j]) * phasor;
        phasor *= step;
        if (j % 1024 == 1023) phasor /= std::abs(phasor);
    }
    return std::abs(sum);
}

/// The frequency of the strongest spectral peak within +-cents of `near`.
inline double peakFrequency(const std::vector<float>& x, std::size_t from, std::size_t length, double near,
                            double cents, double fs) {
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
