// Cost of the room convolution: stereo 512-sample blocks through the longest generated
// room (the nave, 352,799 samples at 48 kHz) for several largest partition lengths, and
// the partitioning of that room, which the message thread does before a room can play.

#include "PartitionedConvolution.h"
#include "RoomResponse.h"

#include <benchmark/benchmark.h>

#include <vector>
#include <xmmintrin.h>
#include <pmmintrin.h>

namespace {

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const RoomResponse& nave()
{
    static const RoomResponse response = makeRoomResponse(0, rate);
    return response;
}

PartitionedConvolution naveConvolution(int largest)
{
    const float* channels[] = {nave().channels[0].data(), nave().channels[1].data()};
    return PartitionedConvolution(channels, 2, nave().numSamples(), largest);
}

// Audio through the nave, per block, averaged over whole cycles of the longest stage.
void naveBlock(benchmark::State& state)
{
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    auto convolution = naveConvolution(static_cast<int>(state.range(0)));
    std::vector<float> left(blockSize), right(blockSize);
    unsigned v = 1;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            v = v * 1664525u + 1013904223u;
            left[size_t(i)] = right[size_t(i)] = float(int(v >> 9) - (1 << 22)) * 1e-7f;
        }
        float* io[] = {left.data(), right.data()};
        convolution.process(io, io, 2, blockSize);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["audio_s"] = benchmark::Counter(double(state.iterations()) * blockSize / rate);
}
BENCHMARK(naveBlock)->Arg(8192)->Arg(32768)->Arg(131072)->MinTime(1.0);

// Partitioning (and transforming) the nave, as a room change does on the message thread.
void partitionNave(benchmark::State& state)
{
    naveConvolution(PartitionedConvolution::largestPartition);  // plans made once per process
    for (auto _ : state)
        benchmark::DoNotOptimize(naveConvolution(PartitionedConvolution::largestPartition));
}
BENCHMARK(partitionNave)->Unit(benchmark::kMillisecond);

}  // namespace
