#pragma once
// The tone control: two cascaded one-pole low-passes with the same coefficient, per
// output channel, after the strings and before the reverbs. The control's value T (0 .. 1)
// sets the cut-off f = 1500 * 13^T Hz, so 0 gives 1500 Hz, 0.5 about 5408 Hz; from 0.999
// up the filter is bypassed and its state keeps its last values. All single precision.
// The state (first and second stage) belongs to the caller and carries over from block to
// block.

#include <cmath>

namespace toneFilter {

inline constexpr float bypassFrom = 0.999f;

inline bool engaged(float tone) noexcept { return tone < bypassFrom; }

inline float cutoffHz(float tone) noexcept { return 1500.0f * std::pow(13.0f, tone); }

/// The one-pole coefficient 1 - exp(-2 pi f / fs).
inline float coefficient(float tone, double sampleRate) noexcept
{
    const float twoPi = 6.28318530717958647692f;
    return 1.0f - std::exp(-twoPi * cutoffHz(tone) / static_cast<float>(sampleRate));
}

/// Filters n samples in place; state[0] is the first stage, state[1] the second.
inline void process(float* samples, int n, float alpha, float (&state)[2]) noexcept
{
    float s1 = state[0];
    float s2 = state[1];
    for (int i = 0; i < n; ++i) {
        s1 += alpha * (samples[i] - s1);
        s2 += alpha * (s1 - s2);
        samples[i] = s2;
    }
    state[0] = s1;
    state[1] = s2;
}

}  // namespace toneFilter
