#include "tuning/TunerCorrection.h"

#include <cmath>
#include <complex>

namespace tuner {

namespace {

using Complex = std::complex<double>;

// The pole of partial p at the given factor, as the engine's pole update makes it.
Complex poleOf(const CoupledLoop& loop, const PartialOscillator& p, double factor) noexcept {
    const double radius = p.radiusCoupled * (loop.buffOn ? p.buffRadius : 1.0);
    return std::polar(radius, p.omegaCoupled * loop.ratio * factor);
}

Complex boardResponse(const CoupledLoop& loop, Complex z) noexcept {
    Complex sum = 0.0;
    for (int k = 0; k < loop.modes; ++k) {
        const Complex d = z - loop.boardPoleRe[k];
        const double q = loop.boardPoleIm[k];
        sum += loop.shape[k] * loop.shape[k] * loop.boardInputGain[k] * q / (d * d + q * q);
    }
    return sum;
}

// The characteristic function times the fundamental's own denominator, so that it has
// no pole at the fundamental's pole: D_f (1 - H_board H_string).
Complex characteristic(const CoupledLoop& loop, int fundamental, double factor, Complex z) noexcept {
    Complex rest = 0.0;
    Complex own = 0.0;
    Complex ownDenominator = 1.0;
    for (int i = 0; i < loop.count; ++i) {
        const PartialOscillator& p = loop.partials[i];
        if (!p.coupled) continue;
        const Complex pole = poleOf(loop, p, factor);
        const Complex d = z - pole.real();
        const double b = pole.imag();
        const double g = p.forceGain * p.driveGain;
        if (i == fundamental) {
            own = g * b;
            ownDenominator = d * d + b * b;
        } else {
            rest += g * b / (d * d + b * b);
        }
    }
    const Complex board = boardResponse(loop, z) * loop.invSampleRate;
    return ownDenominator - board * (own + ownDenominator * rest);
}

}  // namespace

int coupledFundamental(const CoupledLoop& loop) noexcept {
    int lowest = -1;
    for (int i = 0; i < loop.count; ++i)
        if (lowest < 0 || loop.partials[i].omega < loop.partials[lowest].omega) lowest = i;
    return lowest >= 0 && loop.partials[lowest].coupled ? lowest : -1;
}

namespace {

// Newton's method on D_own (1 - H_board H_string) from the pole of partial `own`; each
// step is held to a few cents, so that it follows the string's own root and never leaps
// to a board mode's. Returns the root, or NaN.
Complex rootNear(const CoupledLoop& loop, int own, double factor) noexcept {
    Complex z = poleOf(loop, loop.partials[own], factor);
    const double largestStep = 0.002 * std::arg(z);  // about 3.5 cents
    constexpr double h = 1e-7;
    for (int step = 0; step < 60; ++step) {
        const Complex g = characteristic(loop, own, factor, z);
        const Complex slope =
            (characteristic(loop, own, factor, z + h) - characteristic(loop, own, factor, z - h)) / (2.0 * h);
        Complex move = g / slope;
        if (!std::isfinite(move.real()) || !std::isfinite(move.imag())) return {std::nan(""), std::nan("")};
        if (std::abs(move) > largestStep) move *= largestStep / std::abs(move);
        z -= move;
        if (std::abs(move) < 1e-15) break;
    }
    return z;
}

}  // namespace

double soundingStep(const CoupledLoop& loop, int fundamental, double factor) noexcept {
    if (fundamental < 0 || fundamental >= loop.count) return std::nan("");
    const Complex root = rootNear(loop, fundamental, factor);
    return std::isfinite(root.real()) ? std::arg(root) : std::nan("");
}

double correctionFactor(const CoupledLoop& loop, double targetStep) noexcept {
    const int fundamental = coupledFundamental(loop);
    if (fundamental < 0 || loop.modes <= 0 || !(targetStep > 0.0)) return 1.0;
    double c0 = 1.0;
    double t0 = soundingStep(loop, fundamental, c0);
    if (!std::isfinite(t0) || !(t0 > 0.0)) return 1.0;
    double c1 = c0 * targetStep / t0;
    for (int step = 0; step < 16; ++step) {
        const double t1 = soundingStep(loop, fundamental, c1);
        if (!std::isfinite(t1)) return 1.0;
        if (std::abs(t1 - targetStep) < 1e-13 * targetStep) break;
        const double slope = (t1 - t0) / (c1 - c0);
        if (!(std::abs(slope) > 0.0) || !std::isfinite(slope)) break;
        c0 = c1;
        t0 = t1;
        c1 += (targetStep - t1) / slope;
    }
    // A string is tuned by a few tens of cents at most; anything else is a search astray.
    return std::isfinite(c1) && c1 > 0.8 && c1 < 1.25 ? c1 : 1.0;
}

}  // namespace tuner
