#pragma once
// Build switches and small helpers shared by the resonator kernels (private to them).
//
// Run-time choice of instruction set (x86-64 Linux with GCC): each kernel is built for
// the x86-64 baseline, for AVX2 with FMA and for AVX-512, and the loader picks the widest
// one the machine has. Elsewhere the baseline build serves. DULVANE_PLAIN_KERNELS builds
// the plain loops that compilers without vector extensions get (to test them);
// DULVANE_NO_AVX512 leaves out the AVX-512 builds (for machines that slow down on them,
// and to measure the AVX2 builds on machines that have AVX-512). The ThreadSanitizer
// build keeps the baseline only: the sanitizer instruments the loader's choosing
// function, which runs before the sanitizer's runtime is up and would crash the program.

#include "voices/OscillatorBank.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(DULVANE_PLAIN_KERNELS) && !defined(__SANITIZE_THREAD__)
#define DULVANE_MULTIVERSION 1
#if defined(DULVANE_NO_AVX512)
#define DULVANE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define DULVANE_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
#else
#define DULVANE_MULTIVERSION 0
#define DULVANE_CLONES
#endif

#if defined(__GNUC__) && !defined(DULVANE_PLAIN_KERNELS)
#define DULVANE_VECTOR_TYPES 1
#define DULVANE_INLINE inline __attribute__((always_inline))
#else
#define DULVANE_VECTOR_TYPES 0
#define DULVANE_INLINE inline
#endif

namespace kernels::detail {

constexpr int W = OscillatorBank::lanes;

/// Adds the lanes of a per-lane accumulator.
DULVANE_INLINE double laneSum(const double (&acc)[W]) noexcept {
    double pairs[W / 2];
    for (int l = 0; l < W / 2; ++l) pairs[l] = acc[l] + acc[l + W / 2];
    return (pairs[0] + pairs[2]) + (pairs[1] + pairs[3]);
}

}  // namespace kernels::detail
