#pragma once
// The pre-delay in front of the convolution reverb: one circular line per channel, long
// enough for 120 ms, delaying by whole samples. A delay of 0 passes the same sample
// through. Memory is taken only in `prepare`; `process` may run in place.
//
// Units: delay in milliseconds, converted to samples by truncation and held within the
// line (at most its length minus 2).

#include <array>
#include <vector>

class PreDelay {
public:
    static constexpr int channelCount = 2;

    /// Sizes each line to ⌊0.12 fs⌋ + 8 samples, silent, write index 0.
    void prepare(double sampleRate);
    void reset() noexcept;

    /// The delay in samples that `process` uses for `delayMs`.
    int delaySamples(double delayMs) const noexcept;

    /// Delays channels 0 and 1 of `input` into `output` by `delayMs`. Does nothing before
    /// `prepare`.
    void process(const float* const* input, float* const* output, int numSamples, double delayMs) noexcept;

private:
    double sampleRate = 0.0;
    std::array<std::vector<float>, channelCount> line;
    std::array<int, channelCount> writeIndex{};
};
