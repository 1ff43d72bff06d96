// The coupled stage in one kernel: every string that pushes on the board and the board
// itself, sample by sample over a whole stretch. Calling a kernel per string and sample
// cost more than the arithmetic (the dispatch, a lane sum and a walk over the board's
// input for each string); here the loop over strings is inside, each sample's push is
// gathered once across the modes, and the board's new displacement at every bridge is
// taken from the same pass.

#include "ResonatorKernelSupport.h"
#include "ResonatorKernels.h"

#include <cstring>

namespace kernels {

using detail::W;

#if DULVANE_VECTOR_TYPES

namespace {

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

}  // namespace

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
            const double e0 = driveScale * displacement[c.slot];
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
            // The string's own push, then whatever else strikes its bridge this sample.
            const double force = c.fade[j] * sum(acc) + c.force[j];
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

DULVANE_CLONES
void runCoupled(const CoupledString* strings, int pushing, double* u, double* v, const double* poleP,
                const double* poleQ, const double* gain, int modes, const double* const* shapes, int voices,
                double* displacement, double driveScale, int samples) noexcept {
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
        DULVANE_COUPLED_LINES(9)
        DULVANE_COUPLED_LINES(10)
        DULVANE_COUPLED_LINES(11)
        DULVANE_COUPLED_LINES(12)
#undef DULVANE_COUPLED_LINES
        default:
            break;
    }
}

#else  // no vector types: one sample at a time through the per-sample kernels

void runCoupled(const CoupledString* strings, int pushing, double* u, double* v, const double* poleP,
                const double* poleQ, const double* gain, int modes, const double* const* shapes, int voices,
                double* displacement, double driveScale, int samples) noexcept {
    double input[maxBoardModes] = {};
    for (int j = 0; j < samples; ++j) {
        for (int s = 0; s < pushing; ++s) {
            const CoupledString& c = strings[s];
            c.force[j] += stepCoupled(c.re, c.im, c.poleRe, c.poleIm, c.forceGain, c.driveGain, c.count,
                                      driveScale * displacement[c.slot], c.fade[j], shapes[c.slot], input, 0);
            for (int k = 0; k < modes; ++k) input[k] += shapes[c.slot][k] * c.force[j];
        }
        stepBoard(u, v, poleP, poleQ, gain, input, modes, shapes, voices, displacement);
    }
}

#endif

}  // namespace kernels
