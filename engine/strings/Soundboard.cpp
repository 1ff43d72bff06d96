#include "strings/Soundboard.h"

#include "instrument/Materials.h"
#include "strings/BridgeMobility.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cbx {

namespace {

constexpr double pi = std::numbers::pi;

// Speed of sound squared over 2 pi (343 m/s): the coincidence frequency of a plate is
// c^2 / (2 pi) x sqrt(surface density / bending stiffness).
constexpr double coincidenceConstant = 18724.419899818397;

// The plate's mode table is bounded however extreme the board: a finite loop, whatever
// the dimensions or the frequency limit.
constexpr int maxHalfWavesAlong = 300;
constexpr int maxHalfWavesAcross = 150;

bool positiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

}  // namespace

double caseEdgeFactor(const Wood& boardWood, const Wood& caseWood) {
    // Impedances of board and case: a case eight times as stiff as its own wood would be
    // in the board's place; the stiffer the case, the nearer the edge comes to clamped.
    const double zb = std::sqrt(boardWood.youngsModulus * boardWood.density);
    const double zc = 8.0 * std::sqrt(caseWood.youngsModulus * caseWood.density);
    return 1.0 + 0.5 * zc / (zb + zc);
}

Soundboard buildSoundboard(const Board& board, double fmaxHz) {
    const Wood& w = materialRow(woods(), board.soundboardMaterial);
    const Wood& c = materialRow(woods(), board.caseMaterial);

    Soundboard sb;
    sb.lossFactor = 0.35 * c.loss + w.loss;

    const double h = board.thicknessM;
    const double a = board.lengthM;
    const double b = board.widthM;
    const double r = board.ribStiffening;
    // A board of no size (or of unreadable size) has no modes: it neither rings nor
    // takes energy from the strings.
    if (!positiveFinite(h) || !positiveFinite(a) || !positiveFinite(b) || !positiveFinite(r)) return sb;

    const double q = 12.0 * (1.0 - w.poisson * w.poisson * w.crossModulus / w.youngsModulus);
    const double h3 = h * h * h;
    const double dl = w.youngsModulus * h3 / q;
    const double dr = r * w.crossModulus * h3 / q;  // the ribs stiffen across the grain only
    const double surfaceDensity = r > 1.0 ? w.density * h * 1.1 : w.density * h;  // ribs add 10 % mass
    const double modalMass = surfaceDensity * a * b / 4.0;
    const double scale = caseEdgeFactor(w, c) * (pi / 2.0) / std::sqrt(surfaceDensity);
    const double coincidence = coincidenceConstant * std::sqrt(surfaceDensity / std::sqrt(dl * dr));
    if (!positiveFinite(dl) || !positiveFinite(dr) || !positiveFinite(modalMass) || !positiveFinite(scale) ||
        !positiveFinite(coincidence))
        return sb;

    sb.modalMass = modalMass;
    sb.coincidenceHz = coincidence;

    if (std::isnan(fmaxHz)) return sb;  // no limit to compare against: no modes

    const double rootDl = std::sqrt(dl);
    const double rootDr = std::sqrt(dr);
    for (int m = 1; m <= maxHalfWavesAlong; ++m) {
        const double x = m / a;
        const double along = rootDl * x * x;
        const double lowest = scale * along;
        if (!std::isfinite(lowest) || fmaxHz < lowest) break;
        for (int n = 1; n <= maxHalfWavesAcross; ++n) {
            const double y = n / b;
            const double f = scale * (along + rootDr * y * y);
            if (!std::isfinite(f) || f > fmaxHz) break;
            sb.modes.push_back({2.0 * pi * f, m, n});
            if (sb.lowestModeHz == 0.0 || f < sb.lowestModeHz) sb.lowestModeHz = f;
        }
    }
    // Stable: modes of exactly equal frequency keep their (m, n) order.
    std::stable_sort(sb.modes.begin(), sb.modes.end(),
                     [](const BoardMode& l, const BoardMode& rr) { return l.omega < rr.omega; });
    return sb;
}

std::vector<double> Soundboard::bridgeShapes(double x, double y) const {
    std::vector<double> weights;
    weights.reserve(modes.size());
    for (const BoardMode& mode : modes) {
        const double phi = std::sin(mode.m * pi * x) * std::sin(mode.n * pi * y);
        weights.push_back(phi * phi / modalMass);
    }
    return weights;
}

std::complex<double> Soundboard::mobility(double omega, const std::vector<double>& weights) const {
    return BridgeMobility(*this, weights).at(omega);
}

double Soundboard::radiationWeight(double fHz) const {
    const double ratio = coincidenceHz / std::max(1.0, fHz);
    return 1.0 / std::sqrt(1.0 + ratio * ratio);
}

}  // namespace cbx
