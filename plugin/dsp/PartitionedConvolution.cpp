#include "PartitionedConvolution.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The spectral products, built for the x86-64 baseline, AVX2 with FMA and AVX-512, the
// widest the machine has chosen once at load time (as the string engine's kernels are).
// The ThreadSanitizer build keeps the baseline: the sanitizer would instrument the
// loader's choosing function, which runs before its runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#if defined(DULVANE_NO_AVX512)
#define ROOM_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ROOM_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
#else
#define ROOM_CLONES
#endif

namespace roomkernels {

namespace {

// The complex product x * h, bin by bin, in split form (real parts, then imaginary parts
// `stride` on), stored into sum or added to it. Inlined into each clone below, so every
// instruction set gets its own copy of the loop.
template <bool accumulate>
[[gnu::always_inline]] inline void product(float* __restrict sum, const float* __restrict x,
                                           const float* __restrict h, int bins, int stride) noexcept
{
    float* __restrict sumIm = sum + stride;
    const float* __restrict xIm = x + stride;
    const float* __restrict hIm = h + stride;
    for (int i = 0; i < bins; ++i) {
        const float xr = x[i], xi = xIm[i], hr = h[i], hi = hIm[i];
        const float re = xr * hr - xi * hi;
        const float im = xr * hi + xi * hr;
        if constexpr (accumulate) {
            sum[i] += re;
            sumIm[i] += im;
        } else {
            sum[i] = re;
            sumIm[i] = im;
        }
    }
}

}  // namespace

// sum = x * h.
ROOM_CLONES void multiply(float* __restrict sum, const float* __restrict x, const float* __restrict h, int bins,
                          int stride) noexcept
{
    product<false>(sum, x, h, bins, stride);
}

// sum += x * h.
ROOM_CLONES void multiplyAdd(float* __restrict sum, const float* __restrict x, const float* __restrict h, int bins,
                             int stride) noexcept
{
    product<true>(sum, x, h, bins, stride);
}

}  // namespace roomkernels

namespace {

constexpr int floatsPerLine = 16;  // 64 bytes: every array starts on FFTW's alignment

int roundUpToLine(int floats)
{
    return (floats + floatsPerLine - 1) / floatsPerLine * floatsPerLine;
}

constexpr size_t hugePage = size_t{1} << 21;

float* allocateBlock(size_t floats)
{
    const size_t bytes = std::max<size_t>(floats, 1) * sizeof(float);
    const size_t alignment = bytes >= 2 * hugePage ? hugePage : 64;
    void* block = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (block == nullptr)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    if (alignment == hugePage)
        madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without it the block works the same
#endif
    return static_cast<float*>(block);
}

}  // namespace

std::vector<PartitionedConvolution::Stage> PartitionedConvolution::layoutFor(int length, int largest)
{
    std::vector<Stage> layout;
    int offset = 0;
    int size = headSize;
    length = std::max(length, 1);
    while (offset < length) {
        const int naturalEnd = 4 * size;  // stage 0: four partitions; later stages three
        const bool last = size >= largest || length - naturalEnd < 4 * size;
        const int end = last ? length : naturalEnd;
        layout.push_back({size, offset, (end - offset + size - 1) / size});
        offset = naturalEnd;
        size *= 4;
        if (last)
            break;
    }
    return layout;
}

PartitionedConvolution::PartitionedConvolution(const float* const* response, int channels, int length,
                                               int largest)
    : responseLength(std::max(length, 1)), responseChannels(std::clamp(channels, 1, channelCount))
{
    for (const Stage& shape : layoutFor(responseLength, largest)) {
        StageData stage{shape, roundUpToLine(shape.size + 1), &RealFft::ofSize(2 * shape.size), {}};
        stages.push_back(std::move(stage));
    }
    const int longest = stages.back().shape.size;
    ringSize = 2 * longest;
    ringMask = ringSize - 1;

    // One block holds the response's spectra, every channel's rings and histories and the
    // work buffers, each piece a whole number of 64-byte lines. A long response's block is
    // laid on 2 MiB pages where the system offers them: the nave's 12 MB then takes a few
    // page faults instead of thousands, which is most of the time it takes to set up.
    size_t spectraFloats = 0;
    for (const StageData& stage : stages)
        spectraFloats += static_cast<size_t>(stage.shape.count) * 2 * static_cast<size_t>(stage.stride);
    const auto headStride = static_cast<size_t>(stages.front().stride);
    size_t olderFloats = 0;
    for (const StageData& stage : stages)
        olderFloats += 2 * static_cast<size_t>(stage.stride);
    const size_t perChannel = spectraFloats + 2 * static_cast<size_t>(ringSize) + olderFloats;
    const size_t total = static_cast<size_t>(responseChannels) * spectraFloats + channelCount * perChannel +
                         static_cast<size_t>(2 * longest) + 2 * headStride + 2 * static_cast<size_t>(stages.back().stride);
    memory.reset(allocateBlock(total));
    float* next = memory.get();
    const auto take = [&next](size_t floats) { return std::exchange(next, next + floats); };

    frame = take(static_cast<size_t>(2 * longest));
    spectrum = take(2 * headStride);
    sum = take(2 * static_cast<size_t>(stages.back().stride));

    // Each partition zero-padded to twice its length and transformed, with the inverse
    // transform's scale (1 / transform length) folded in. Every bin is written; the padding
    // after the bins is never read.
    for (StageData& stage : stages) {
        const int size = stage.shape.size;
        const float scale = 1.0f / static_cast<float>(2 * size);
        for (int c = 0; c < responseChannels; ++c) {
            float* spectra = take(static_cast<size_t>(stage.shape.count) * 2 * static_cast<size_t>(stage.stride));
            stage.response[static_cast<size_t>(c)] = spectra;
            const float* samples = response[c];
            for (int k = 0; k < stage.shape.count; ++k) {
                const int from = stage.shape.offset + k * size;
                const int available = std::clamp(length - from, 0, size);
                std::fill(frame + available, frame + 2 * size, 0.0f);
                for (int i = 0; i < available; ++i)
                    frame[i] = samples[from + i] * scale;
                float* spectrumOfPartition = spectra + static_cast<size_t>(k) * 2 * static_cast<size_t>(stage.stride);
                stage.fft->forward(frame, spectrumOfPartition, spectrumOfPartition + stage.stride);
            }
        }
    }

    // The input's memory is cleared once, by the reset.
    for (ChannelState& channel : state) {
        channel.input = take(static_cast<size_t>(ringSize));
        channel.output = take(static_cast<size_t>(ringSize));
        for (const StageData& stage : stages) {
            channel.history.push_back(take(static_cast<size_t>(stage.shape.count) * 2 * static_cast<size_t>(stage.stride)));
            channel.newest.push_back(0);
            channel.older.push_back(take(2 * static_cast<size_t>(stage.stride)));
        }
    }
    reset();
}

void PartitionedConvolution::reset() noexcept
{
    for (ChannelState& channel : state) {
        std::fill(channel.input, channel.input + ringSize, 0.0f);
        std::fill(channel.output, channel.output + ringSize, 0.0f);
        for (size_t s = 0; s < stages.size(); ++s) {
            const size_t floats = static_cast<size_t>(stages[s].shape.count) * 2 * static_cast<size_t>(stages[s].stride);
            std::fill(channel.history[s], channel.history[s] + floats, 0.0f);
            channel.newest[s] = 0;
            std::fill(channel.older[s], channel.older[s] + 2 * stages[s].stride, 0.0f);
        }
    }
    now = 0;
    blockFill = 0;
    blocks = 0;
}

void PartitionedConvolution::FreeMemory::operator()(float* block) const noexcept
{
    std::free(block);
}

const float* PartitionedConvolution::responseSpectrum(const StageData& stage, int channel, int partition) const noexcept
{
    const int c = std::min(channel, responseChannels - 1);
    return stage.response[static_cast<size_t>(c)] +
           static_cast<size_t>(partition) * 2 * static_cast<size_t>(stage.stride);
}

void PartitionedConvolution::process(const float* const* input, float* const* output, int channels,
                                     int numSamples) noexcept
{
    channels = std::clamp(channels, 0, channelCount);
    for (int done = 0; done < numSamples;) {
        const int piece = std::min(numSamples - done, headSize - blockFill);
        for (int c = 0; c < channels; ++c) {
            float* ring = state[static_cast<size_t>(c)].input;
            const float* in = input[c] + done;
            for (int i = 0; i < piece; ++i)
                ring[(now + i) & ringMask] = in[i];
            runHead(c, piece, output[c] + done);
        }
        now = (now + piece) & ringMask;
        blockFill += piece;
        done += piece;
        if (blockFill < headSize)
            continue;

        // A head block is complete: every later stage whose block ends here finishes it;
        // the others sum a share of their older partitions for the block under way.
        blockFill = 0;
        ++blocks;
        for (int s = 1; s < static_cast<int>(stages.size()); ++s) {
            const Stage& shape = stages[static_cast<size_t>(s)].shape;
            const auto blocksPerPartition = static_cast<std::uint64_t>(shape.size / headSize);
            const int slot = static_cast<int>(blocks % blocksPerPartition);
            if (slot == 0) {
                for (int c = 0; c < channels; ++c)
                    finishStage(s, c);
                continue;
            }
            // Partitions 1 .. count - 1, spread over the slots 1 .. blocksPerPartition - 1.
            const int slots = static_cast<int>(blocksPerPartition) - 1;
            const int share = (shape.count - 1 + slots - 1) / slots;
            const int first = 1 + (slot - 1) * share;
            const int end = std::min(shape.count, first + share);
            if (first < end)
                for (int c = 0; c < channels; ++c)
                    addOlderPartitions(s, c, first, end);
        }
    }
}

// Stage 0 for the next `numSamples` samples of the current block (already in the input
// ring): the transform of the block so far, times the first partition, plus the older
// blocks' products summed at the block's start; then what the later stages left for
// these samples.
void PartitionedConvolution::runHead(int channel, int numSamples, float* out) noexcept
{
    ChannelState& ch = state[static_cast<size_t>(channel)];
    const StageData& head = stages.front();
    const int size = head.shape.size;
    const int count = head.shape.count;
    const int stride = head.stride;
    const int blockStart = now - blockFill;
    float* history = ch.history.front();
    int& newest = ch.newest.front();

    if (blockFill == 0 && count > 1) {
        // Partition k meets the spectrum of the block k blocks back.
        float* older = ch.older.front();
        for (int k = 1; k < count; ++k) {
            const int slot = (newest - (k - 1) + count) % count;
            const float* x = history + static_cast<size_t>(slot) * 2 * static_cast<size_t>(stride);
            if (k == 1)
                roomkernels::multiply(older, x, responseSpectrum(head, channel, k), size + 1, stride);
            else
                roomkernels::multiplyAdd(older, x, responseSpectrum(head, channel, k), size + 1, stride);
        }
    }

    // The previous block and the current one so far, the rest of the frame silent.
    const int filled = blockFill + numSamples;
    const float* ring = ch.input;
    float* time = frame;
    for (int i = 0; i < size + filled; ++i)
        time[i] = ring[(blockStart - size + i) & ringMask];
    std::fill(time + size + filled, time + 2 * size, 0.0f);

    // A completed block's spectrum goes straight into its slot of the history (the
    // oldest, which the sum above no longer needs).
    const bool completes = filled == size;
    const int next = (newest + 1) % count;
    float* x = completes ? history + static_cast<size_t>(next) * 2 * static_cast<size_t>(stride) : spectrum;
    head.fft->forward(time, x, x + stride);

    float* products = sum;
    if (count > 1) {
        std::memcpy(products, ch.older.front(), sizeof(float) * static_cast<size_t>(2 * stride));
        roomkernels::multiplyAdd(products, x, responseSpectrum(head, channel, 0), size + 1, stride);
    } else {
        roomkernels::multiply(products, x, responseSpectrum(head, channel, 0), size + 1, stride);
    }
    head.fft->inverse(products, products + stride, time);
    if (completes)
        newest = next;

    float* ahead = ch.output;
    for (int i = 0; i < numSamples; ++i) {
        const int at = (now + i) & ringMask;
        out[i] = time[size + blockFill + i] + ahead[at];
        ahead[at] = 0.0f;
    }
}

// Adds partitions first .. end - 1 of stage s, each times the spectrum of the block as many
// blocks before the one under way, to that block's sum of older products.
void PartitionedConvolution::addOlderPartitions(int s, int channel, int first, int end) noexcept
{
    ChannelState& ch = state[static_cast<size_t>(channel)];
    const StageData& stage = stages[static_cast<size_t>(s)];
    const int count = stage.shape.count;
    const int stride = stage.stride;
    const float* history = ch.history[static_cast<size_t>(s)];
    const int newest = ch.newest[static_cast<size_t>(s)];  // the block just before
    for (int k = first; k < end; ++k) {
        const int slot = (newest - (k - 1) + count) % count;
        roomkernels::multiplyAdd(ch.older[static_cast<size_t>(s)],
                                 history + static_cast<size_t>(slot) * 2 * static_cast<size_t>(stride),
                                 responseSpectrum(stage, channel, k), stage.shape.size + 1, stride);
    }
}

// Stage s at the end of one of its blocks (the last `size` samples of the input ring): the
// block's spectrum joins the history, meets the first partition and is added to the older
// partitions' products; the result lands in the output ring at the stage's offset, from
// the next sample on, and the sum starts again from zero for the next block.
void PartitionedConvolution::finishStage(int s, int channel) noexcept
{
    ChannelState& ch = state[static_cast<size_t>(channel)];
    const StageData& stage = stages[static_cast<size_t>(s)];
    const int size = stage.shape.size;
    const int count = stage.shape.count;
    const int stride = stage.stride;
    float* history = ch.history[static_cast<size_t>(s)];
    int& newest = ch.newest[static_cast<size_t>(s)];

    const float* ring = ch.input;
    float* time = frame;
    for (int i = 0; i < 2 * size; ++i)
        time[i] = ring[(now - 2 * size + i) & ringMask];
    newest = (newest + 1) % count;
    float* x = history + static_cast<size_t>(newest) * 2 * static_cast<size_t>(stride);
    stage.fft->forward(time, x, x + stride);

    float* older = ch.older[static_cast<size_t>(s)];
    float* products = sum;
    std::memcpy(products, older, sizeof(float) * static_cast<size_t>(2 * stride));
    roomkernels::multiplyAdd(products, x, responseSpectrum(stage, channel, 0), size + 1, stride);
    std::fill(older, older + 2 * stride, 0.0f);
    stage.fft->inverse(products, products + stride, time);

    // This block's first sample is `size` samples back; its output is due `offset` later.
    float* ahead = ch.output;
    const int first = now - size + stage.shape.offset;
    for (int i = 0; i < size; ++i)
        ahead[(first + i) & ringMask] += time[size + i];
}
