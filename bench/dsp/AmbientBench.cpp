// Cost of the framework-free effects: the ambient reverb per block as the audio thread
// runs it (48 kHz, 512-sample blocks, denormals flushed as in the processor's callback),
// and the generation of the longest convolution room on the message thread.

#include "AmbientReverb.h"
#include "PreDelay.h"
#include "RoomResponse.h"

#include <benchmark/benchmark.h>

#include <vector>
#include <xmmintrin.h>
#include <pmmintrin.h>

namespace {

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void flushDenormals() {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

void ambientReverbBlock(benchmark::State& state) {
    flushDenormals();
    AmbientSettings settings;
    settings.space = static_cast<int>(state.range(0));
    AmbientReverb reverb(settings);
    reverb.prepare(rate);
    std::vector<float> left(blockSize), right(blockSize);
    unsigned v = 1;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {  // a quiet noise input, as a played note gives
            v = v * 1664525u + 1013904223u;
            left[size_t(i)] = right[size_t(i)] = float(int(v >> 9) - (1 << 22)) * 1e-7f;
        }
        reverb.process(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
    }
    // Audio seconds per iteration; the report's real-time factor is its inverse share.
    state.counters["audio_s"] = benchmark::Counter(double(state.iterations()) * blockSize / rate);
}
BENCHMARK(ambientReverbBlock)->Arg(0)->Arg(1)->Arg(2);

void preDelayBlock(benchmark::State& state) {
    PreDelay delay;
    delay.prepare(rate);
    std::vector<float> in(blockSize, 0.5f), outL(blockSize), outR(blockSize);
    const float* input[] = {in.data(), in.data()};
    float* output[] = {outL.data(), outR.data()};
    for (auto _ : state) {
        delay.process(input, output, blockSize, 10.0);
        benchmark::DoNotOptimize(outL.data());
    }
}
BENCHMARK(preDelayBlock);

void longestRoom(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(makeRoomResponse(0, rate));
}
BENCHMARK(longestRoom)->Unit(benchmark::kMillisecond);

}  // namespace
