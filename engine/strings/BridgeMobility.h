#pragma once
// The soundboard's bridge mobility at one bridge point, ready to be asked at many
// frequencies: the string analysis asks it once per partial, over every board mode.
//
//   Y(w) = sum_j  w_j i w / ((wj^2 - w^2) + i eta wj^2)
//
// with w_j the mode's weight at the bridge point, wj its angular frequency and eta the
// board's loss factor (hysteretic damping). The per-mode constants wj^2 and eta wj^2 are
// kept as plain arrays so that the sum runs as one tight loop. Where the operands could
// overflow or underflow a direct evaluation, each term is formed as a scaled complex
// quotient instead; a term that cannot be formed (an infinite operand, a zero
// denominator) makes the whole result NaN in both parts. Units: rad/s in, the weights'
// units (1/kg) times s out.

#include "strings/Soundboard.h"

#include <complex>
#include <vector>

namespace cbx {

class BridgeMobility {
public:
    /// `weights` as from Soundboard::bridgeShapes; modes beyond the shorter of the two
    /// lists are left out.
    BridgeMobility(const Soundboard& board, const std::vector<double>& weights);

    std::complex<double> at(double omega) const;

    /// The same sum, term by term with scaled quotients: slower, but safe at any scale.
    std::complex<double> carefulAt(double omega) const;

private:
    std::vector<double> weight;
    std::vector<double> omegaSq;
    std::vector<double> damping;  // eta wj^2
    bool directSafe = true;       // every constant lies where the direct sum cannot overflow
};

}  // namespace cbx
