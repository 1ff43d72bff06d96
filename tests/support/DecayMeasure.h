#pragma once
// Measuring decay on rendered audio: a band-pass (cascaded second-order sections) to pick
// a frequency band, and two estimates of the time for the energy to fall by 60 dB, each
// a least-squares line through levels in dB, extrapolated:
// - `reverbTime`, from Schroeder's backward-integrated energy (the usual T20): steady,
//   but a weaker, slower component left in the band lengthens it;
// - `earlyDecayTime`, from the short-time energy over the first decibels after its peak:
//   noisier, but it follows the component that dominates the band at the start.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace decay {

namespace detail {

inline double slopeOf(const std::vector<double>& t, const std::vector<double>& level) {
    double st = 0, sl = 0, stt = 0, stl = 0;
    const double count = double(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        st += t[i];
        sl += level[i];
        stt += t[i] * t[i];
        stl += t[i] * level[i];
    }
    return (count * stl - st * sl) / (count * stt - st * st);
}

}  // namespace detail

enum class Shape { lowPass, highPass, bandPass };

/// A second-order section of the given shape at f (quality q; for the band-pass, peak
/// gain 1), applied `stages` times, in double precision.
inline std::vector<double> filtered(const std::vector<double>& x, double fs, Shape shape, double f, double q,
                                    int stages = 2) {
    const double w0 = 2.0 * std::numbers::pi * f / fs;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    double b0 = 0, b1 = 0, b2 = 0;
    switch (shape) {
        case Shape::lowPass: b0 = b2 = (1.0 - cw) / 2.0 / a0; b1 = (1.0 - cw) / a0; break;
        case Shape::highPass: b0 = b2 = (1.0 + cw) / 2.0 / a0; b1 = -(1.0 + cw) / a0; break;
        case Shape::bandPass: b0 = alpha / a0; b2 = -alpha / a0; break;
    }
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;

    std::vector<double> y = x;
    for (int s = 0; s < stages; ++s) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

/// The part of x between `lowHz` and `highHz` (fourth-order Butterworth edges; an edge
/// at 0 is left open).
inline std::vector<double> band(const std::vector<float>& x, double fs, double lowHz, double highHz) {
    std::vector<double> y(x.begin(), x.end());
    if (lowHz > 0) y = filtered(y, fs, Shape::highPass, lowHz, 0.7071);
    if (highHz > 0) y = filtered(y, fs, Shape::lowPass, highHz, 0.7071);
    return y;
}

/// Band-pass of peak gain 1 at f0 with quality q, applied `stages` times.
inline std::vector<double> bandPass(const std::vector<float>& x, double fs, double f0, double q, int stages = 2) {
    return filtered(std::vector<double>(x.begin(), x.end()), fs, Shape::bandPass, f0, q, stages);
}

/// Time in seconds for the energy of `signals` (summed) to fall by 60 dB, from the slope
/// of the backward-integrated energy between `fromDb` and `toDb` below its start.
inline double reverbTime(const std::vector<std::vector<double>>& signals, double fs, double fromDb = -5.0,
                         double toDb = -25.0) {
    const size_t n = signals.front().size();
    std::vector<double> remaining(n);
    double sum = 0.0;
    for (size_t i = n; i-- > 0;) {
        for (const std::vector<double>& s : signals) sum += s[i] * s[i];
        remaining[i] = sum;
    }
    const double total = remaining[0];
    std::vector<double> t, level;
    for (size_t i = 0; i < n; ++i) {
        const double db = 10.0 * std::log10(remaining[i] / total);
        if (db > fromDb) continue;
        if (db < toDb) break;
        t.push_back(double(i) / fs);
        level.push_back(db);
    }
    return -60.0 / detail::slopeOf(t, level);  // slope in dB per second
}

/// Time in seconds for the energy of `signals` (summed) to fall by 60 dB, from the
/// energy in windows of `windowSeconds`: the line through the windows after the loudest
/// one, from the first at or below `fromDb` to the last before one falls below `toDb`.
inline double earlyDecayTime(const std::vector<std::vector<double>>& signals, double fs, double windowSeconds,
                             double fromDb = -2.0, double toDb = -12.0) {
    const size_t window = size_t(windowSeconds * fs);
    const size_t count = signals.front().size() / window;
    std::vector<double> energy(count, 0.0);
    for (size_t w = 0; w < count; ++w)
        for (const std::vector<double>& s : signals)
            for (size_t i = w * window; i < (w + 1) * window; ++i) energy[w] += s[i] * s[i];
    size_t peak = 0;
    for (size_t w = 1; w < count; ++w)
        if (energy[w] > energy[peak]) peak = w;

    std::vector<double> t, level;
    for (size_t w = peak; w < count; ++w) {
        const double db = 10.0 * std::log10(energy[w] / energy[peak]);
        if (db < toDb) break;
        if (db > fromDb && t.empty()) continue;
        t.push_back((double(w) + 0.5) * windowSeconds);
        level.push_back(db);
    }
    return -60.0 / detail::slopeOf(t, level);
}

}  // namespace decay
