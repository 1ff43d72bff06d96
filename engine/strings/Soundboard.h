#pragma once
// The soundboard: a thin orthotropic plate, simply supported along its edges, stiffened
// across the grain by ribs and raised in pitch by a stiff case. It holds the plate's
// modes up to a frequency limit and answers what the string analysis asks: how each mode
// moves at a bridge point, the complex bridge mobility at a frequency, and how well a
// frequency radiates. Built once per string build, immutable afterwards.
//
// Units: SI throughout; angular frequencies in rad/s, modal mass in kg.

#include "instrument/Instrument.h"

#include <complex>
#include <vector>

namespace cbx {

struct Wood;

struct BoardMode {
    double omega = 0.0;  // rad/s
    int m = 0;           // half-waves along the board's length
    int n = 0;           // half-waves across its width
};

class Soundboard {
public:
    std::vector<BoardMode> modes;  // rising omega
    double modalMass = 1.0;        // M, kg, the same for every mode
    double lossFactor = 0.02;      // board with its case
    double coincidenceHz = 5000.0;
    double lowestModeHz = 0.0;  // 0 when there is no mode

    /// One weight per mode at the bridge point (x, y as fractions of length and width):
    /// sin(m pi x)^2 sin(n pi y)^2 / M.
    std::vector<double> bridgeShapes(double x, double y) const;

    /// Bridge mobility at omega (rad/s) for a bridge point given by its weights.
    /// Its real part, the conductance, is never negative for omega >= 0. NaN in both
    /// parts when a mode's term cannot be formed. Builds a BridgeMobility table per
    /// call; callers asking at many frequencies keep one instead.
    std::complex<double> mobility(double omega, const std::vector<double>& weights) const;

    /// 1 / sqrt(1 + (fc / max(1, f))^2): small below coincidence, near 1 above it.
    double radiationWeight(double fHz) const;
};

/// The plate of an instrument's board, with every mode up to fmaxHz. A board whose
/// dimensions are not physical (not finite, or not positive) has no modes.
Soundboard buildSoundboard(const Board& board, double fmaxHz);

/// How much the case raises the board's mode frequencies: 1 for a case of no stiffness,
/// approaching 1.5 for an infinitely stiff one.
double caseEdgeFactor(const Wood& boardWood, const Wood& caseWood);

}  // namespace cbx
