// The per-sample kernels: one sample across many resonators, vectorised across them.

#include "ResonatorKernelSupport.h"
#include "ResonatorKernels.h"

namespace kernels {

using detail::laneSum;
using detail::W;

DULVANE_CLONES
double stepCoupled(double* __restrict re, double* __restrict im, const double* __restrict pr,
                   const double* __restrict pi, const double* __restrict forceGain,
                   const double* __restrict driveGain, int count, double e0, double fade,
                   const double* __restrict shape, double* __restrict boardInput, int modes) noexcept {
    double acc[W] = {};
    for (int i = 0; i < count; i += W) {
        for (int l = 0; l < W; ++l) {
            const double r = re[i + l];
            const double m = im[i + l];
            acc[l] += m * forceGain[i + l];
            re[i + l] = pr[i + l] * r - pi[i + l] * m + e0 * driveGain[i + l];
            im[i + l] = pr[i + l] * m + pi[i + l] * r;
        }
    }
    const double force = fade * laneSum(acc);
    for (int k = 0; k < modes; k += W)
        for (int l = 0; l < W; ++l) boardInput[k + l] += shape[k + l] * force;
    return force;
}

DULVANE_CLONES
void stepBoard(double* __restrict u, double* __restrict v, const double* __restrict poleP,
               const double* __restrict poleQ, const double* __restrict gain, double* __restrict input, int modes,
               const double* const* __restrict shapes, int voices, double* __restrict displacement) noexcept {
    for (int k = 0; k < modes; k += W) {
        for (int l = 0; l < W; ++l) {
            const double uk = u[k + l];
            const double vk = v[k + l];
            u[k + l] = poleP[k + l] * uk - poleQ[k + l] * vk + gain[k + l] * input[k + l];
            v[k + l] = poleP[k + l] * vk + poleQ[k + l] * uk;
            input[k + l] = 0.0;
        }
    }
    for (int a = 0; a < voices; ++a) {
        const double* __restrict shape = shapes[a];
        double acc[W] = {};
        for (int k = 0; k < modes; k += W)
            for (int l = 0; l < W; ++l) acc[l] += v[k + l] * shape[k + l];
        displacement[a] = laneSum(acc);
    }
}

DULVANE_CLONES
double dot(const double* __restrict a, const double* __restrict b, int count) noexcept {
    double acc[W] = {};
    for (int k = 0; k < count; k += W)
        for (int l = 0; l < W; ++l) acc[l] += a[k + l] * b[k + l];
    return laneSum(acc);
}

}  // namespace kernels
