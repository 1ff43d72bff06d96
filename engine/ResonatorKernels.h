#pragma once
// The inner loops of the string engine: complex one-pole resonators z <- p z + e for
// string partials and board modes, over contiguous arrays whose length is a whole
// number of OscillatorBank::lanes (padding entries are all zero and stay silent).
//
// Two shapes of loop. The per-sample kernels (stepCoupled, addScaled, stepBoardTotal,
// dot) run one sample across many resonators, for the strings that the board drives back
// sample by sample. The block kernels (run...) run a whole stretch of samples for
// resonators whose input is known beforehand; they keep a tile of resonators in
// registers across the stretch, so each sample costs only arithmetic. Sums are kept per
// vector lane and added at the end. On x86-64 each kernel also has builds for AVX2 with
// FMA and for AVX-512, chosen once at load time.
//
// `lanes` scratch: at least samples x 8 doubles, 64-byte aligned.
// Units: states and gains as in OscillatorBank and BoardBank.

namespace kernels {

/// One sample of a voice's coupled partials, driven by the board. The bridge force is
/// fade * sum(im * forceGain) of the states before the step; every partial then steps
/// with input e0 * driveGain on its real part, and the force, weighted by the voice's
/// mode shapes, is added into the board's input. Returns the force.
double stepCoupled(double* re, double* im, const double* poleRe, const double* poleIm, const double* forceGain,
                   const double* driveGain, int count, double e0, double fade, const double* shape,
                   double* boardInput, int modes) noexcept;

/// One sample of the whole board (all voices' shares together) under `input`, which is
/// then cleared: u <- P u - Q v + gain * input, v <- P v + Q u. Then for each of
/// `voices` mode-shape vectors, displacement[i] = sum(v * shapes[i]).
void stepBoard(double* u, double* v, const double* poleP, const double* poleQ, const double* gain, double* input,
               int modes, const double* const* shapes, int voices, double* displacement) noexcept;

/// One string that pushes on the board, for runCoupled.
struct CoupledString {
    double* re;  // its coupled partials, as for stepCoupled
    double* im;
    const double* poleRe;
    const double* poleIm;
    const double* forceGain;
    const double* driveGain;
    int count;
    int slot;             // its entry in runCoupled's shapes and displacement
    const double* fade;   // its fade-in, per sample
    double* force;        // in: any other force on its bridge (a key-release knock), per sample;
                          // out: its whole push on the bridge
};

constexpr int maxBoardModes = 96;

/// `samples` samples of the coupled stage: each sample, every pushing string steps as in
/// stepCoupled with e0 = driveScale * displacement[slot] and pushes its force (its own
/// plus what `force` held) on the board, weighted by shapes[slot]; the board then steps
/// as in stepBoard and displacement[a] = sum(v * shapes[a]) for every one of `voices`.
/// modes <= maxBoardModes.
void runCoupled(const CoupledString* strings, int pushing, double* u, double* v, const double* poleP,
                const double* poleQ, const double* gain, int modes, const double* const* shapes, int voices,
                double* displacement, double driveScale, int samples) noexcept;

/// sum(a * b).
double dot(const double* a, const double* b, int count) noexcept;

/// `samples` samples of partials that radiate directly: out[j] = sum(im * directCos +
/// re * directSin) of the states before sample j's step.
void runDirect(double* re, double* im, const double* poleRe, const double* poleIm, const double* directCos,
               const double* directSin, int count, int samples, double* out, double* lanes) noexcept;

/// `samples` samples of coupled partials that nothing drives back (coupling off):
/// out[j] = sum(im * forceGain) of the states before sample j's step.
void runUndriven(double* re, double* im, const double* poleRe, const double* poleIm, const double* forceGain,
                 int count, int samples, double* out, double* lanes) noexcept;

/// `samples` samples of one voice's share of the board modes under the bridge force
/// force[j]: u <- P u - Q v + drive force[j], v <- P v + Q u, and
/// out[j] = sum(radiate * u) of the states after sample j's step.
void runBoardShare(double* u, double* v, const double* poleP, const double* poleQ, const double* drive,
                   const double* radiate, const double* force, int count, int samples, double* out,
                   double* lanes) noexcept;

}  // namespace kernels
