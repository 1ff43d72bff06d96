// What a room change costs the message thread, the whole road to the audio thread's
// hand-over: the room generated, conditioned and partitioned for the convolution, for
// each generated room at 48 kHz (the nave is the longest). FFTW's plans are made once per
// process, before the first measured run; the audio thread takes no part.

#include "processor/DulvaneSingleProcessor.h"

#include <benchmark/benchmark.h>

namespace {

void loadRoom(benchmark::State& state)
{
    DulvaneSingleProcessor processor;
    auto* room = processor.parameters.getParameter("convRoom");
    room->setValueNotifyingHost(room->convertTo0to1(static_cast<float>(state.range(0))));
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    processor.handleUpdateNowIfNeeded();  // plans made, a first room loaded
    while (processor.bank.latest.load() == nullptr || processor.bank.building.load())
        juce::Thread::sleep(5);  // the strings built, so that they take no time from the rooms
    for (auto _ : state) {
        processor.loadedRoom = -1;
        processor.irDirty = true;
        processor.handleAsyncUpdate();
        benchmark::DoNotOptimize(processor.pendingResponse.isPending());
    }
}
BENCHMARK(loadRoom)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
