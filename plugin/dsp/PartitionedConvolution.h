#pragma once
// The room's convolution engine: a stereo convolution with a long response and no added
// latency, on FFTW, single-threaded, so that the same input always gives the same bytes.
//
// The response is cut into stages of uniformly partitioned overlap-save convolution whose
// partitions grow along the response:
//   - stage 0, 512-sample partitions over the first 2048 samples. Its transform is taken
//     again at every call over the part of the current 512-sample block already in (the
//     rest zero), so the output never waits for a block to fill, whatever the block size;
//   - stage s = 1, 2, ...: partitions of 512 * 4^s samples from sample 512 * 4^s on, up
//     to four times that. A stage's partitions start no earlier than their own length, so
//     a stage computed when its block of input is complete still has its output ready
//     before that output is due;
//   - the last stage (at most `largestPartition` samples a partition) takes the rest of
//     the response; so does a stage after which less than one partition of the next would
//     remain.
// Every input sample costs about one complex multiply-add per partition, plus each
// stage's pair of transforms, shared among its partitions: the 7.35 s nave at 48 kHz
// has 20 partitions per channel where a uniform 512-sample partitioning would have 690.
// A later stage's partitions but the first meet only blocks already complete, so their
// products for the block under way are summed a few at a time at the head blocks' ends
// while it fills; when it is complete only its own transform, the first partition's
// product and the inverse transform remain. The work thus stays even from block to block,
// save for the transforms of the largest stage once per its partition length (see
// `period`). The order of every sum is fixed, so the same input gives the same bytes.
//
// Everything is allocated and every transform of the response is taken in the
// constructor, off the audio thread; `process` and `reset` allocate nothing, lock nothing
// and wait for nothing. A mono response plays on both channels, each with its own input.

#include "RealFft.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PartitionedConvolution {
public:
    static constexpr int channelCount = 2;
    static constexpr int headSize = 512;             // stage 0's partition length
    static constexpr int largestPartition = 32768;   // the last stage's, at most

    struct Stage {
        int size;    // partition length, samples
        int offset;  // where its first partition starts in the response
        int count;   // partitions
    };
    /// The stages for a response of `length` samples (at least one stage, of the head size).
    static std::vector<Stage> layoutFor(int length, int largest = largestPartition);

    /// Partitions `length` samples of each of `responseChannels` channels (1 or 2; more are
    /// ignored). `largest` caps the partition length (a power of four times the head size).
    PartitionedConvolution(const float* const* response, int responseChannels, int length,
                           int largest = largestPartition);

    /// Samples of the response.
    int length() const noexcept { return responseLength; }

    /// Samples between the largest pieces of work: the longest stage's partition length.
    int period() const noexcept { return stages.back().shape.size; }

    /// Silence: every input and output history cleared.
    void reset() noexcept;

    /// Convolves `channels` (1 or 2) channels of `numSamples` samples, any number. The
    /// output may be the input.
    void process(const float* const* input, float* const* output, int channels, int numSamples) noexcept;

private:
    struct StageData {
        Stage shape;
        int stride;  // floats from one spectrum's real parts to its imaginary parts, and on
        const RealFft* fft;
        std::array<float*, channelCount> response{};  // count spectra, each 2 * stride
    };
    struct ChannelState {
        float* input = nullptr;   // circular, ringSize samples
        float* output = nullptr;  // circular: what the later stages have added ahead of time
        std::vector<float*> history;  // per stage: the input's last `count` spectra
        std::vector<int> newest;      // per stage: the slot of the newest spectrum
        std::vector<float*> older;    // per stage: its older partitions' products for the
                                      // block under way (stage 0: summed at the block's start)
    };
    struct FreeMemory {
        void operator()(float* memory) const noexcept;
    };

    void runHead(int channel, int numSamples, float* out) noexcept;
    void addOlderPartitions(int stage, int channel, int first, int end) noexcept;
    void finishStage(int stage, int channel) noexcept;

    const float* responseSpectrum(const StageData& stage, int channel, int partition) const noexcept;

    int responseLength = 0;
    int responseChannels = 1;
    std::vector<StageData> stages;
    std::array<ChannelState, channelCount> state;
    int ringSize = 0;
    int ringMask = 0;

    // Everything above lives in one block of memory (see the constructor).
    std::unique_ptr<float[], FreeMemory> memory;

    // Work buffers, shared by the channels, which run one after the other.
    float* frame = nullptr;     // a transform's time-domain input and output
    float* spectrum = nullptr;  // the head's spectrum of a block not yet complete
    float* sum = nullptr;       // a stage's sum of products

    int now = 0;        // the next sample's place in the rings
    int blockFill = 0;  // samples of the current head block already in
    std::uint64_t blocks = 0;  // head blocks completed since the last reset
};
