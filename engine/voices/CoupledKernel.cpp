// The coupled stage in one kernel: every string that pushes on the board and the board
// itself, sample by sample over a whole stretch. Calling a kernel per string and sample
// cost more than the arithmetic (the dispatch, a lane sum and a walk over the board's
// input for each string); here the loop over strings is inside, each sample's push is
// gathered once across the modes, and the board's new displacement at every bridge is
// taken from the same pass.

#include "voices/ResonatorKernels.h"
#include "voices/ResonatorKernelSupport.h"

#include <cstring>

namespace kernels {

using detail::W;

namespace {

// One sample of a string's coupled partials under the board's drive e0, as plain loops
// over lanes; returns the sum of their pushes before the step.
DULVANE_INLINE double partialsStep(double* __restrict re, double* __restrict im, const double* __restrict pr,
                                   const double* __restrict pi, const double* __restrict fg,
                                   const double* __restrict dg, int count, double e0) noexcept {
    double acc[W] = {};
    for (int i = 0; i < count; i += W) {
        for (int l = 0; l < W; ++l) {
            const double r = re[i + l];
            const double m = im[i + l];
            acc[l] += m * fg[i + l];
            re[i + l] = pr[i + l] * r - pi[i + l] * m + e0 * dg[i + l];
            im[i + l] = pr[i + l] * m + pi[i + l] * r;
        }
    }
    return detail::laneSum(acc);
}

// The same with the board in memory, written as plain loops over lanes that the compiler
// vectorises at the machine's own width: for instruction sets with too few registers to
// hold the board (and on which a cache line as one vector would go through the stack).
DULVANE_INLINE void coupledStretchInMemory(const CoupledString* strings, int pushing, double* __restrict u,
                                           double* __restrict v, const double* __restrict poleP,
                                           const double* __restrict poleQ, const double* __restrict gain,
                                           int modes, const double* const* shapes, int voices,
                                           double* __restrict displacement, double driveScale,
                                           int samples) noexcept {
    alignas(64) double input[maxBoardModes];
    for (int j = 0; j < samples; ++j) {
        for (int k = 0; k < modes; ++k) input[k] = 0.0;
        for (int s = 0; s < pushing; ++s) {
            const CoupledString& c = strings[s];
            const double pushed = partialsStep(c.re, c.im, c.poleRe, c.poleIm, c.forceGain, c.driveGain, c.count,
                                               driveScale * displacement[c.slot]);
            const double force = c.fade[j] * pushed + c.force[j];
            c.force[j] = force;
            const double* __restrict shape = shapes[c.slot];
            for (int k = 0; k < modes; k += W)
                for (int l = 0; l < W; ++l) input[k + l] += shape[k + l] * force;
        }
        for (int k = 0; k < modes; k += W) {
            for (int l = 0; l < W; ++l) {
                const double uk = u[k + l];
                const double vk = v[k + l];
                u[k + l] = poleP[k + l] * uk - poleQ[k + l] * vk + gain[k + l] * input[k + l];
                v[k + l] = poleP[k + l] * vk + poleQ[k + l] * uk;
            }
        }
        for (int a = 0; a < voices; ++a) {
            const double* __restrict shape = shapes[a];
            double acc[W] = {};
            for (int k = 0; k < modes; k += W)
                for (int l = 0; l < W; ++l) acc[l] += v[k + l] * shape[k + l];
            displacement[a] = detail::laneSum(acc);
        }
    }
}

}  // namespace

#if DULVANE_VECTOR_TYPES

// Lines are passed by value only between always-inlined helpers, never across a call, so
// the compiler's note that a wide vector's calling convention differs between instruction
// sets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#if DULVANE_MULTIVERSION && !defined(DULVANE_NO_AVX512)

// One cache line of doubles: a group of W partials or modes (W is 8). The x86-64 baseline
// build splits it into SSE pairs, the AVX2 build into two, the AVX-512 build takes it whole.
typedef double Line __attribute__((vector_size(W * sizeof(double))));

DULVANE_INLINE Line at(const double* p) noexcept {
    Line v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

DULVANE_INLINE void put(double* p, const Line& v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

DULVANE_INLINE double sum(const Line& acc) noexcept {
    double lanes[W];
    std::memcpy(lanes, &acc, sizeof lanes);
    return detail::laneSum(lanes);
}

// One sample of a string's coupled partials under the board's drive e0; returns the sum
// of their pushes before the step (the caller applies the fade).
DULVANE_INLINE double stringStep(const CoupledString& c, double e0) noexcept {
    double* re = c.re;
    double* im = c.im;
    const double* poleRe = c.poleRe;
    const double* poleIm = c.poleIm;
    const double* forceGain = c.forceGain;
    const double* driveGain = c.driveGain;
    const int count = c.count;
    Line acc{};
    for (int i = 0; i < count; i += W) {
        const Line r = at(re + i);
        const Line m = at(im + i);
        const Line pr = at(poleRe + i);
        const Line pi = at(poleIm + i);
        acc += m * at(forceGain + i);
        put(re + i, pr * r - pi * m + e0 * at(driveGain + i));
        put(im + i, pr * m + pi * r);
    }
    return sum(acc);
}

// N lines of board modes: the board's state and each sample's push on it stay in
// registers over the whole stretch.
template <int N>
DULVANE_INLINE void coupledStretch(const CoupledString* strings, int pushing, double* u, double* v,
                                   const double* poleP, const double* poleQ, const double* gain,
                                   const double* const* shapes, int voices, double* displacement,
                                   double driveScale, int samples) noexcept {
    Line bu[N], bv[N];
    for (int n = 0; n < N; ++n) {
        bu[n] = at(u + n * W);
        bv[n] = at(v + n * W);
    }
    for (int j = 0; j < samples; ++j) {
        Line input[N];
        for (int n = 0; n < N; ++n) input[n] = Line{};
        for (int s = 0; s < pushing; ++s) {
            const CoupledString& c = strings[s];
            // The string's own push, then whatever else strikes its bridge this sample.
            const double force = c.fade[j] * stringStep(c, driveScale * displacement[c.slot]) + c.force[j];
            c.force[j] = force;
            const double* shape = shapes[c.slot];
            for (int n = 0; n < N; ++n) input[n] += at(shape + n * W) * force;
        }
        for (int n = 0; n < N; ++n) {
            const Line p = at(poleP + n * W);
            const Line q = at(poleQ + n * W);
            const Line nu = p * bu[n] - q * bv[n] + at(gain + n * W) * input[n];
            const Line nv = p * bv[n] + q * bu[n];
            bu[n] = nu;
            bv[n] = nv;
        }
        for (int a = 0; a < voices; ++a) {
            const double* shape = shapes[a];
            Line acc{};
            for (int n = 0; n < N; ++n) acc += bv[n] * at(shape + n * W);
            displacement[a] = sum(acc);
        }
    }
    for (int n = 0; n < N; ++n) {
        put(u + n * W, bu[n]);
        put(v + n * W, bv[n]);
    }
}

#endif

#if DULVANE_MULTIVERSION && !defined(DULVANE_NO_AVX512)
DULVANE_INLINE void coupledInRegisters(const CoupledString* strings, int pushing, double* u, double* v,
                                       const double* poleP, const double* poleQ, const double* gain, int modes,
                                       const double* const* shapes, int voices, double* displacement,
                                       double driveScale, int samples) noexcept {
    switch (modes / W) {
#define DULVANE_COUPLED_LINES(N)                                                                                  \
    case N:                                                                                                       \
        coupledStretch<N>(strings, pushing, u, v, poleP, poleQ, gain, shapes, voices, displacement, driveScale, \
                          samples);                                                                               \
        break;
        DULVANE_COUPLED_LINES(1)
        DULVANE_COUPLED_LINES(2)
        DULVANE_COUPLED_LINES(3)
        DULVANE_COUPLED_LINES(4)
        DULVANE_COUPLED_LINES(5)
        DULVANE_COUPLED_LINES(6)
        DULVANE_COUPLED_LINES(7)
        DULVANE_COUPLED_LINES(8)
#undef DULVANE_COUPLED_LINES
        default:  // more modes than thirty-two registers hold
            coupledStretchInMemory(strings, pushing, u, v, poleP, poleQ, gain, modes, shapes, voices, displacement,
                                   driveScale, samples);
            break;
    }
}

#endif

#define DULVANE_COUPLED_ARGUMENTS                                                                                \
    const CoupledString *strings, int pushing, double *u, double *v, const double *poleP, const double *poleQ, \
        const double *gain, int modes, const double *const *shapes, int voices, double *displacement,          \
        double driveScale, int samples
#define DULVANE_COUPLED_PASS \
    strings, pushing, u, v, poleP, poleQ, gain, modes, shapes, voices, displacement, driveScale, samples

#if DULVANE_MULTIVERSION
__attribute__((target("default"))) void coupledImpl(DULVANE_COUPLED_ARGUMENTS) noexcept {
    coupledStretchInMemory(DULVANE_COUPLED_PASS);
}
__attribute__((target("arch=x86-64-v3"))) void coupledImpl(DULVANE_COUPLED_ARGUMENTS) noexcept {
    coupledStretchInMemory(DULVANE_COUPLED_PASS);
}
#if !defined(DULVANE_NO_AVX512)
__attribute__((target("arch=x86-64-v4"))) void coupledImpl(DULVANE_COUPLED_ARGUMENTS) noexcept {
    coupledInRegisters(DULVANE_COUPLED_PASS);
}
#endif
#else
void coupledImpl(DULVANE_COUPLED_ARGUMENTS) noexcept {
    coupledStretchInMemory(DULVANE_COUPLED_PASS);
}
#endif

}  // namespace

void runCoupled(DULVANE_COUPLED_ARGUMENTS) noexcept {
    coupledImpl(DULVANE_COUPLED_PASS);
}

#undef DULVANE_COUPLED_ARGUMENTS
#undef DULVANE_COUPLED_PASS

#else  // no vector types: the plain loops serve

void runCoupled(const CoupledString* strings, int pushing, double* u, double* v, const double* poleP,
                const double* poleQ, const double* gain, int modes, const double* const* shapes, int voices,
                double* displacement, double driveScale, int samples) noexcept {
    coupledStretchInMemory(strings, pushing, u, v, poleP, poleQ, gain, modes, shapes, voices, displacement,
                           driveScale, samples);
}

#endif

}  // namespace kernels
