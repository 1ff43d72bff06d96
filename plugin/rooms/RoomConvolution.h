#pragma once
// The room's convolution: the response partitioned on FFTW (PartitionedConvolution.h),
// with no added latency and a 512-sample first partition, and a cross-fade whenever a new
// response replaces the one that plays.
//
// A response arrives whole: conditioned (see ResponsePreparation.h), partitioned and
// transformed by `partition` on the message thread, with all the memory it will ever use.
// `load` puts it in use at once and fades from the response that played over 50 ms,
// linearly, the old response convolving the same input meanwhile. The response that
// faded out is kept, idle, until the next one arrives, and is then handed back to be freed
// away from the audio thread (see ImpulseResponseHandoff.h); a new response does not come
// in during a fade.
//
// prepare/reset on the message thread (or before audio runs); process and load on the
// audio thread, wait-free and without allocation.

#include "PartitionedConvolution.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

class RoomConvolution {
public:
    using Response = std::unique_ptr<PartitionedConvolution>;

    /// The stretch over which the convolution's cost evens out: every 8192 samples the
    /// third stage's transforms (a long room's fourth stage's, every fourth such stretch,
    /// are the largest single piece of work; see PartitionedConvolution.h).
    static constexpr int costCycle = 8192;

    /// Off the audio thread: a conditioned response, partitioned for the convolution.
    static Response partition(const juce::AudioBuffer<float>& response);

    /// Takes the sample rate, which sets the fade's length. Keeps the response in use,
    /// cleared, and ends a fade.
    void prepare(const juce::dsp::ProcessSpec& spec);
    /// Clears all sound and ends a fade: the response last loaded plays alone.
    void reset();
    /// Audio thread: silences what the convolution holds (a signal gone non-finite) and
    /// ends a fade, freeing nothing; the response in use plays on.
    void clearSound() noexcept;

    /// Whether a fade to the response last loaded is still running.
    bool isFading() const noexcept { return fade.isSmoothing(); }

    /// Audio thread: `next` plays from the next sample on, faded in; it must have been made
    /// for `sampleRate`, the prepared rate, or it is refused. Returns what the convolution
    /// no longer needs (the response idle since the last fade, or a refused one) for the
    /// caller to free away from the audio thread.
    Response load(Response next, double sampleRate) noexcept;

    /// Mono or stereo, in place; any number of samples.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /// Samples of the response in use (0 before the first).
    int getCurrentIRSize() const noexcept { return currentLength.load(std::memory_order_relaxed); }

private:
    static constexpr int piece = PartitionedConvolution::headSize;

    Response current;   // what plays
    Response previous;  // what fades out, then idle until the next load
    juce::LinearSmoothedValue<float> fade;  // the previous response's share, 1 down to 0
    double rate = 0.0;
    std::atomic<int> currentLength{0};
    std::array<std::array<float, piece>, 2> fadingOut{};  // the previous response's output
};
