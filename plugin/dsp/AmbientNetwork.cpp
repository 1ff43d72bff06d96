#include "AmbientNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#if defined(DULVANE_NO_AVX512)
#define AMBIENT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define AMBIENT_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
#else
#define AMBIENT_CLONES
#endif

// The eight-lane helpers pass vectors by value; they are all inlined into the kernel, so
// the calling convention GCC warns about never applies. No multiply and add is fused
// into one rounding, in any of the kernel's builds: every lane then computes exactly
// what the reverb computed one line at a time, bit for bit.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace ambientkernels {

using Floats = float __attribute__((vector_size(32)));
using Ints = int __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Floats splat(float x) noexcept
{
    return Floats{x, x, x, x, x, x, x, x};
}

[[gnu::always_inline]] inline Floats load(const std::array<float, 8>& a) noexcept
{
    Floats v;
    std::memcpy(&v, a.data(), sizeof v);
    return v;
}

inline void store(std::array<float, 8>& a, Floats v) noexcept
{
    std::memcpy(a.data(), &v, sizeof v);
}

// b where the mask is set, a elsewhere.
[[gnu::always_inline]] inline Floats select(Ints mask, Floats b, Floats a) noexcept
{
    return reinterpret_cast<Floats>((reinterpret_cast<Ints>(b) & mask) | (reinterpret_cast<Ints>(a) & ~mask));
}

AMBIENT_CLONES void runNetwork(AmbientNetwork& net, const float* injected, float* lateLeft, float* lateRight,
                               int numSamples) noexcept
{
    constexpr float glide = 0.0004f;           // per sample, as every glide of the reverb
    constexpr float hadamardScale = 0.35355338f;  // 1/sqrt(8): keeps the mix orthonormal
    const Floats injection = Floats{1, 1, -1, -1, 1, -1, -1, 1} * 0.25f;
    const Floats leftSign{1, -1, 1, -1, 1, -1, 1, -1};
    const Floats rightSign{1, 1, -1, -1, 1, 1, -1, -1};

    Floats phase = load(net.phase), increment = load(net.increment);
    Floats length = load(net.length), target = load(net.lengthTarget);
    Floats damp = load(net.damp), low = load(net.low);
    const Floats highGain = load(net.highGain), lowGain = load(net.lowGain);
    const Floats depth = splat(net.modulationDepth), a = splat(net.damping), c250 = splat(net.c250);
    const Floats keep = 1.0f - a;
    Ints offset, mask, write;
    std::memcpy(&offset, net.offset.data(), sizeof offset);
    std::memcpy(&mask, net.mask.data(), sizeof mask);
    std::memcpy(&write, net.write.data(), sizeof write);
    float* lines = net.store.data();

    for (int n = 0; n < numSamples; ++n) {
        phase += increment;
        phase = select(phase >= 1.0f, phase - 1.0f, phase);
        length += (target - length) * glide;

        // Linear interpolation between the slots i and i + 1 behind each write index.
        // The library's sine, lane by lane: the slow LFOs are a small part of the cost.
        const Floats angle = phase * 6.2831853f;
        Floats sine;
        for (int j = 0; j < 8; ++j)
            sine[j] = std::sin(angle[j]);
        const Floats position = length + depth * sine;
        const Ints whole = __builtin_convertvector(position, Ints);
        const Floats fraction = position - __builtin_convertvector(whole, Floats);
        const Ints near = offset + ((write - whole) & mask);
        const Ints far = offset + ((write - whole - 1) & mask);
        Floats first, second;
        for (int j = 0; j < 8; ++j) {
            first[j] = lines[near[j]];
            second[j] = lines[far[j]];
        }
        const Floats v = first + (second - first) * fraction;

        // Damping first, then the 250 Hz split, then each band's decay.
        damp = keep * v + a * damp;
        low += (damp - low) * c250;
        Floats o = highGain * (damp - low) + lowGain * low;

        // The 8-point Walsh-Hadamard butterfly: lanes k and k + h become their sum and
        // their difference, for h = 1, 2, 4.
        o = o * Floats{1, -1, 1, -1, 1, -1, 1, -1} + __builtin_shufflevector(o, o, 1, 0, 3, 2, 5, 4, 7, 6);
        o = o * Floats{1, 1, -1, -1, 1, 1, -1, -1} + __builtin_shufflevector(o, o, 2, 3, 0, 1, 6, 7, 4, 5);
        o = o * Floats{1, 1, 1, 1, -1, -1, -1, -1} + __builtin_shufflevector(o, o, 4, 5, 6, 7, 0, 1, 2, 3);
        const Floats written = o * hadamardScale + injection * injected[n];
        for (int j = 0; j < 8; ++j)
            lines[offset[j] + write[j]] = written[j];
        write = (write + 1) & mask;

        const Floats left = leftSign * v, right = rightSign * v;
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int j = 0; j < 8; ++j) {
            sumLeft += left[j];
            sumRight += right[j];
        }
        lateLeft[n] = sumLeft;
        lateRight[n] = sumRight;
    }

    store(net.phase, phase);
    store(net.length, length);
    store(net.damp, damp);
    store(net.low, low);
    std::memcpy(net.write.data(), &write, sizeof write);
}

}  // namespace ambientkernels

void AmbientNetwork::prepare(const std::array<int, lines>& minimumLength)
{
    int total = 0;
    for (size_t j = 0; j < lines; ++j) {
        int size = 4;
        while (size < minimumLength[j])
            size *= 2;
        offset[j] = total;
        mask[j] = size - 1;
        write[j] = 0;
        total += size;
    }
    store.assign(static_cast<size_t>(total), 0.0f);
}

void AmbientNetwork::clear() noexcept
{
    std::fill(store.begin(), store.end(), 0.0f);
    damp.fill(0.0f);
    low.fill(0.0f);
}

void AmbientNetwork::run(const float* injected, float* lateLeft, float* lateRight, int numSamples) noexcept
{
    ambientkernels::runNetwork(*this, injected, lateLeft, lateRight, numSamples);
}
