#pragma once
// The room's convolution: the framework's zero-latency convolution, non-uniformly
// partitioned with a 512-sample head, made affordable for long rooms by a third stage.
//
// The framework's non-uniform convolution cuts everything after its 512-sample head into
// 512-sample partitions, and every partition is multiplied by the input's spectrum every
// 512 samples: a 7-second nave (352,799 samples at 48 kHz) costs about 690 spectral
// products per channel per block, more than the sixteen strings together. So the
// response is played in two parts that add up to the whole:
//   - `early`: the first `splitPoint` samples, in the 512-head non-uniform convolution
//     (no latency);
//   - `late`: the rest, in a uniformly partitioned convolution whose partitions and
//     latency are both `splitPoint` samples. Its latency is exactly the offset of its
//     part, so its output lands where the whole response would have put it.
// The late part's work falls once every `splitPoint` samples and is no larger than what
// one block of the plain two-stage convolution costs; on average the nave costs about a
// tenth of it.
//
// Both parts are loaded together, already conditioned (see ResponsePreparation.h), and
// each cross-fades to its new part on its own; they share one loader thread.
// prepare/reset on the message thread (or before audio runs); process and load on the
// audio thread, wait-free.

#include "ResponsePreparation.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

class RoomConvolution {
public:
    RoomConvolution();

    /// Where the response is cut for a largest block of `maximumBlockSize` samples: a
    /// power of two, at least 8192 and at least the block.
    static int splitPointFor(int maximumBlockSize);

    /// Allocates for `spec`; the split point follows the block size. Keeps the parts last
    /// loaded when the split point stays the same.
    void prepare(const juce::dsp::ProcessSpec& spec);
    void reset();

    /// Audio thread: hands both parts to the framework (trimming and normalisation are
    /// already done). `sampleRate` is the rate the parts were made for. Parts cut for
    /// another split point are ignored: their late part would land at the wrong time.
    void load(ResponseParts&& parts, double sampleRate) noexcept;

    /// Stereo, in place; at most the prepared block size.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /// Offline rendering: prepares every response loaded so far on the calling thread
    /// (normally the loader thread does it in its own time), so that the next process
    /// takes it up, with the usual cross-fade. Waits and allocates: never in real time.
    void finishLoading();

    int splitPoint() const noexcept { return currentSplitPoint; }

    /// Samples of the response last loaded, once it is in use.
    int getCurrentIRSize() const;

private:
    void makeLate(int newSplitPoint);

    juce::dsp::ConvolutionMessageQueue loaderQueue;
    juce::dsp::Convolution early{juce::dsp::Convolution::NonUniform{512}, loaderQueue};
    std::unique_ptr<juce::dsp::Convolution> late;  // remade when the split point moves
    // Never plays: preparing a convolution runs everything queued for its loader thread
    // on the preparing thread, and this one shares the loader of the two parts.
    juce::dsp::Convolution loaderFlush{loaderQueue};
    juce::AudioBuffer<float> lateOutput;           // the late part's output, added to the early part's
    std::atomic<int> currentSplitPoint{0};
    std::atomic<int> loadedLateLength{0};  // samples of the late part loaded, 0 for a short response
};
