#include "strings/BridgeMobility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cbx {

namespace {

// Within these bounds a^2 + b^2 neither overflows nor loses precision to underflow, so
// the direct form w b / (a^2 + b^2), w a / (a^2 + b^2) is exact to rounding.
constexpr double directLimit = 1e100;
constexpr double directFloor = 1e-100;
constexpr double directOmegaLimit = 1e50;  // omega^2 <= directLimit

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

bool inDirectRange(double x) { return std::abs(x) <= directLimit; }

}  // namespace

BridgeMobility::BridgeMobility(const Soundboard& board, const std::vector<double>& weights) {
    const std::size_t count = std::min(board.modes.size(), weights.size());
    weight.assign(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(count));
    omegaSq.resize(count);
    damping.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        const double wj = board.modes[j].omega;
        omegaSq[j] = wj * wj;
        damping[j] = board.lossFactor * omegaSq[j];
        directSafe = directSafe && inDirectRange(weight[j]) && inDirectRange(omegaSq[j]) &&
                     inDirectRange(damping[j]) && std::abs(damping[j]) >= directFloor;
    }
}

std::complex<double> BridgeMobility::at(double omega) const {
    if (!directSafe || !(std::abs(omega) <= directOmegaLimit)) return carefulAt(omega);

    // iw / (a + ib) = w (b + ia) / (a^2 + b^2). Four independent running sums let the
    // compiler keep the loop in vector registers without reordering any one sum.
    const double w2 = omega * omega;
    const std::size_t count = weight.size();
    const double* wt = weight.data();
    const double* osq = omegaSq.data();
    const double* dmp = damping.data();
    constexpr std::size_t lanes = 4;
    double re[lanes] = {};
    double im[lanes] = {};
    std::size_t j = 0;
    for (; j + lanes <= count; j += lanes) {
        for (std::size_t l = 0; l < lanes; ++l) {
            const double a = osq[j + l] - w2;
            const double b = dmp[j + l];
            const double t = wt[j + l] / (a * a + b * b);
            re[l] += b * t;
            im[l] += a * t;
        }
    }
    for (; j < count; ++j) {
        const double a = osq[j] - w2;
        const double b = dmp[j];
        const double t = wt[j] / (a * a + b * b);
        re[0] += b * t;
        im[0] += a * t;
    }
    const std::complex<double> y{omega * ((re[0] + re[1]) + (re[2] + re[3])),
                                 omega * ((im[0] + im[1]) + (im[2] + im[3]))};
    if (std::isfinite(y.real()) && std::isfinite(y.imag())) return y;
    return carefulAt(omega);  // a weight too large for the direct form: decide term by term
}

std::complex<double> BridgeMobility::carefulAt(double omega) const {
    const std::complex<double> invalid{notANumber, notANumber};
    if (!std::isfinite(omega)) return invalid;
    const double w2 = omega * omega;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t j = 0; j < weight.size(); ++j) {
        const double a = omegaSq[j] - w2;
        const double b = damping[j];
        const double w = weight[j];
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(w) || (a == 0.0 && b == 0.0)) return invalid;
        // Smith's quotient (0 + i omega) / (a + i b), scaled by the larger of |a|, |b|.
        double qr, qi;
        if (std::abs(a) >= std::abs(b)) {
            const double ratio = b / a;
            const double den = a + b * ratio;
            qr = omega * ratio / den;
            qi = omega / den;
        } else {
            const double ratio = a / b;
            const double den = a * ratio + b;
            qr = omega / den;
            qi = omega * ratio / den;
        }
        re += w * qr;
        im += w * qi;
    }
    return {re, im};
}

}  // namespace cbx
