#pragma once
// Tuning as a tuner tunes: by ear, to the pitch the string sounds on its board. With
// board coupling on, a string's partials and the board's modes form one linear system,
// stepped sample by sample by the engine; the string's fundamental then sounds where
// that system's eigenvalue lies, pulled off its own pole by the board's reactance (most
// near a board resonance). This finds the factor by which the string's nominal
// frequency (every partial's phase step) must be scaled so that the eigenvalue of the
// fundamental lands on a target: the string is tuned, the board is not touched, and the
// coupling's exchange of energy, its decay and its beating stay as they are.
//
// The engine's loop, per sample, for one string alone on the board (the tuner listens
// to one string at a time): string partial i steps as z_i <- p_i z_i + g_i e on its real
// part, e = d / fs with d the board's displacement at the bridge from the previous
// sample; its bridge force is Im z_i times its force gain; board mode k steps as
// w_k <- q_k w_k + phi_k G_k F on its real part and d = sum phi_k Im w_k. Each complex
// one-pole with input on the real part and output from the imaginary part has the
// transfer function b / ((z - a)^2 + b^2) for the pole a + i b, so the loop's
// characteristic equation is
//     1 = H_board(z) H_string(z),
//     H_board(z) = sum_k phi_k^2 G_k Q_k / ((z - P_k)^2 + Q_k^2),
//     H_string(z) = (1 / fs) sum_i g_i b_i / ((z - a_i)^2 + b_i^2),
// with g_i = forceGain x driveGain. Newton's method, each step held to a few cents,
// follows the root next to the fundamental's own pole; a secant search on the factor
// puts its angle on the target.
//
// What it does not yet catch: the other polarisation's fundamental lies within a cent
// and shares its motion through the board, so the ear hears a pitch between two roots;
// and near a board resonance the string's root and the board's trade places as the
// string is tuned across it. There the sounding pitch can still miss the table by a few
// cents, at a few keys by more.
//
// Pure functions of their inputs, allocation-free and bounded (a few hundred complex
// sums per Newton step, a few dozen steps): cheap enough for the audio thread's pole
// update of one string.

#include "voices/PartialOscillator.h"

namespace tuner {

/// One string's partials and the board, as the engine steps them.
struct CoupledLoop {
    const PartialOscillator* partials = nullptr;  // the string's partials; only coupled ones take part
    int count = 0;
    double ratio = 1.0;      // pitch ratio applied to every phase step
    bool buffOn = false;     // the buff's losses are in the radii
    const double* boardPoleRe = nullptr;  // P_k
    const double* boardPoleIm = nullptr;  // Q_k
    const double* boardInputGain = nullptr;  // G_k = Y_k / fs
    const double* shape = nullptr;           // phi_k at the string's bridge point
    int modes = 0;
    double invSampleRate = 0.0;
};

/// The index of the fundamental (the partial of lowest phase step) among `loop`'s
/// partials, or -1 when it does not work through the board (it then sounds at its own
/// pole and needs no correction).
int coupledFundamental(const CoupledLoop& loop) noexcept;

/// The angle (radians per sample) of the eigenvalue next to the fundamental's pole when
/// every phase step is scaled by `factor`; NaN when the search fails.
double soundingStep(const CoupledLoop& loop, int fundamental, double factor) noexcept;

/// The factor that makes the fundamental sound at `targetStep` radians per sample; 1
/// when nothing needs correcting or the search cannot settle.
double correctionFactor(const CoupledLoop& loop, double targetStep) noexcept;

}  // namespace tuner
