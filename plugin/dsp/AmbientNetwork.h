#pragma once
// The ambient reverb's eight-line feedback delay network, run as one eight-lane vector:
// per sample, the eight modulated reads, the damping and the 250 Hz two-band decay, the
// Hadamard butterfly (three lane shuffles), the injection of the diffused input and the
// eight writes are each one vector operation; only the eight LFO sines and the reads and
// writes of the lines go lane by lane. Every lane does exactly the arithmetic of the
// line-by-line reverb, so the sound is the same bit for bit. The kernel is built for the
// x86-64 baseline, AVX2 and AVX-512, the widest the machine has chosen at load time, as
// the string engine's kernels are.
//
// The lines lie one after the other in one block of memory, each a power of two long, so
// that a vector of eight positions reads all eight at once.
//
// Units: delays and lengths in samples; phases in cycles (0 .. 1).

#include <array>
#include <cstddef>
#include <vector>

struct AmbientNetwork {
    static constexpr int lines = 8;

    /// Sizes line j to the smallest power of two not below `minimumLength[j]` (and at least
    /// 4), silent.
    void prepare(const std::array<int, lines>& minimumLength);
    /// Silence in every line and filter.
    void clear() noexcept;
    int lineLength(int line) const noexcept { return mask[static_cast<std::size_t>(line)] + 1; }

    /// Runs `numSamples` samples: `injected` is the diffused input, `lateLeft` and
    /// `lateRight` receive the two sign patterns' sums of the eight reads.
    void run(const float* injected, float* lateLeft, float* lateRight, int numSamples) noexcept;

    std::vector<float> store;
    std::array<int, lines> offset{}, mask{}, write{};

    // Per line: LFO phase and its step, the gliding length and its target, the damping
    // and 250 Hz low-pass states, and the block's high- and low-band gains.
    std::array<float, lines> phase{}, increment{}, length{}, lengthTarget{};
    std::array<float, lines> damp{}, low{}, highGain{}, lowGain{};
    float modulationDepth = 0.0f;  // samples
    float damping = 0.0f;          // the damping low-pass's coefficient
    float c250 = 0.0f;             // the 250 Hz split's coefficient
};
