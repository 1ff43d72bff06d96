// The room's convolution engine against the convolution sum itself, worked out directly
// in double precision: for responses that end inside every stage of the partitioning and
// for block sizes from one sample to longer than the largest partition, the engine adds
// nothing but float rounding, has no latency, and repeats itself exactly after a reset.

#include "PartitionedConvolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Channels = std::vector<std::vector<float>>;

// Decaying noise, each channel its own, silent for its first 40 samples.
Channels decayingNoise(int length, int channels)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    Channels response(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length), 0.0f));
    for (auto& channel : response)
        for (int i = 40; i < length; ++i)
            channel[static_cast<size_t>(i)] = uniform(random) * std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(length));
    return response;
}

// Clicks, a different one on each side, and a short burst of noise on the right only: every
// partition boundary is crossed with signal, and the two sides differ.
Channels sparseInput(int length)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    Channels x(2, std::vector<float>(static_cast<size_t>(length), 0.0f));
    for (int i = 0; i < length; ++i) {
        x[0][static_cast<size_t>(i)] = i % 9973 == 17 ? 1.0f : 0.0f;
        x[1][static_cast<size_t>(i)] = (i % 7919 == 3 ? -0.7f : 0.0f) + (i >= 30000 && i < 30300 ? uniform(random) : 0.0f);
    }
    return x;
}

// The convolution sum, in double precision, over the input's non-zero samples.
Channels directConvolution(const Channels& x, const Channels& h)
{
    const size_t n = x[0].size();
    Channels y(2, std::vector<float>(n, 0.0f));
    for (size_t c = 0; c < 2; ++c) {
        const auto& response = h[std::min(c, h.size() - 1)];
        std::vector<double> sum(n, 0.0);
        for (size_t t = 0; t < n; ++t) {
            if (x[c][t] == 0.0f)
                continue;
            for (size_t j = 0; j < response.size() && t + j < n; ++j)
                sum[t + j] += static_cast<double>(x[c][t]) * response[j];
        }
        std::transform(sum.begin(), sum.end(), y[c].begin(), [](double v) { return static_cast<float>(v); });
    }
    return y;
}

Channels runEngine(PartitionedConvolution& engine, Channels signal, int block)
{
    const int n = static_cast<int>(signal[0].size());
    for (int from = 0; from < n; from += block) {
        float* io[] = {signal[0].data() + from, signal[1].data() + from};  // in place
        engine.process(io, io, 2, std::min(block, n - from));
    }
    return signal;
}

PartitionedConvolution makeEngine(const Channels& response)
{
    std::vector<const float*> pointers;
    for (const auto& channel : response)
        pointers.push_back(channel.data());
    return PartitionedConvolution(pointers.data(), static_cast<int>(pointers.size()),
                                  static_cast<int>(response[0].size()));
}

// Largest difference, relative to the reference's peak.
double relativeError(const Channels& a, const Channels& reference)
{
    double peak = 0.0, error = 0.0;
    for (size_t c = 0; c < reference.size(); ++c)
        for (size_t i = 0; i < reference[c].size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<double>(reference[c][i])));
            error = std::max(error, std::abs(static_cast<double>(a[c][i]) - reference[c][i]));
        }
    return error / peak;
}

}  // namespace

TEST(PartitionedConvolution, LayoutGrowsFromTheHeadAndEachStageStartsNoEarlierThanItsLength)
{
    using Stage = PartitionedConvolution::Stage;
    const auto same = [](const std::vector<Stage>& a, const std::vector<Stage>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Stage& x, const Stage& y) {
            return x.size == y.size && x.offset == y.offset && x.count == y.count;
        });
    };
    // The nave at 48 kHz, the chamber, a response ending inside the head, a single sample.
    EXPECT_TRUE(same(PartitionedConvolution::layoutFor(352799),
                     {{512, 0, 4}, {2048, 2048, 3}, {8192, 8192, 3}, {32768, 32768, 10}}));
    EXPECT_TRUE(same(PartitionedConvolution::layoutFor(37800), {{512, 0, 4}, {2048, 2048, 3}, {8192, 8192, 4}}));
    EXPECT_TRUE(same(PartitionedConvolution::layoutFor(3000), {{512, 0, 6}}));
    EXPECT_TRUE(same(PartitionedConvolution::layoutFor(1), {{512, 0, 1}}));
    for (int length : {1, 511, 4096, 40000, 352799, 1 << 23})
        for (const Stage& stage : PartitionedConvolution::layoutFor(length)) {
            EXPECT_TRUE(stage.offset == 0 || stage.offset >= stage.size);
            EXPECT_LE(stage.size, PartitionedConvolution::largestPartition);
        }
}

TEST(PartitionedConvolution, MatchesTheConvolutionSumAtEveryBlockSize)
{
    const auto x = sparseInput(110000);
    struct Case {
        int length, channels, block;
    };
    // Ending inside the head, on a stage boundary, just past it, inside the third stage,
    // deep in the last; mono and stereo; blocks of 1, odd and power-of-two sizes, and
    // longer than the largest partition.
    for (const Case c : {Case{300, 2, 512}, Case{2048, 2, 64}, Case{2049, 1, 441}, Case{37800, 2, 1},
                         Case{37800, 2, 512}, Case{70001, 2, 512}, Case{70001, 1, 333}, Case{70001, 2, 40000}}) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", channels " << c.channels << ", block " << c.block);
        const auto h = decayingNoise(c.length, c.channels);
        auto engine = makeEngine(h);
        EXPECT_EQ(engine.length(), c.length);
        // -120 dB of the peak: float rounding, far below anything audible.
        EXPECT_LT(relativeError(runEngine(engine, x, c.block), directConvolution(x, h)), 1e-6);
    }
}

TEST(PartitionedConvolution, AResetStartsAgainFromSilenceAndRepeatsEveryBit)
{
    const auto x = sparseInput(80000);
    auto engine = makeEngine(decayingNoise(70001, 2));
    const auto first = runEngine(engine, x, 256);
    engine.reset();
    const auto again = runEngine(engine, x, 256);
    EXPECT_EQ(first, again);
}
