// The per-sample kernel that is not part of the coupled stage: a dot product across modes.

#include "voices/ResonatorKernels.h"
#include "voices/ResonatorKernelSupport.h"

namespace kernels {

using detail::laneSum;
using detail::W;

DULVANE_CLONES
double dot(const double* __restrict a, const double* __restrict b, int count) noexcept {
    double acc[W] = {};
    for (int k = 0; k < count; k += W)
        for (int l = 0; l < W; ++l) acc[l] += a[k + l] * b[k + l];
    return laneSum(acc);
}

}  // namespace kernels
