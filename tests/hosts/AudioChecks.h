#pragma once
// What the host tests demand of every rendered sample, and the measures they use.
//
// A sample is healthy when it is finite, not subnormal (a subnormal means a filter was
// left decaying without the flush to zero that the instrument promises) and within
// -1 .. 1 (the output stage is a tanh limiter). A glitch is a jump between two
// neighbouring samples larger than the instrument's normal output ever makes: the
// bound is measured, not guessed, from renders of the same notes at static settings.

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

namespace hosts {

/// Empty when every sample is healthy, else a description of the first bad one.
std::string firstUnhealthySample(const juce::AudioBuffer<float>& audio);

float peak(const juce::AudioBuffer<float>& audio);

/// RMS over all channels of samples [from, from + count).
double rms(const juce::AudioBuffer<float>& audio, int from, int count);

struct Jump {
    float size = 0.0f;  // |x[n] - x[n - 1]|
    int channel = 0;
    int sample = 0;  // n
};

/// The largest jump between neighbouring samples of one channel.
Jump largestJump(const juce::AudioBuffer<float>& audio);

}  // namespace hosts
