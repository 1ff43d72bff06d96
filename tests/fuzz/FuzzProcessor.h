#pragma once
// The processor as the processor harnesses use it: made once per fuzzing process (a fresh
// one per input would spend seconds building the strings each time), prepared at 48 kHz
// with 512-sample blocks, with its first string build waited for, so that a note sounds.
// The framework's runtime lives as long as the process.

#include "processor/DulvaneSingleProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace fuzz {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct ProcessorFixture {
    ProcessorFixture()
    {
        processor = std::make_unique<DulvaneSingleProcessor>();
        prepare();
        // Under the sanitizers the first build takes a while; without it nothing sounds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (processor->bank.latest.load() == nullptr || processor->bank.building.load()) {
            check(std::chrono::steady_clock::now() < deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        startAmbientGain = processor->ambientGain.getTargetValue();
        startConvGain = processor->convGain.getTargetValue();
    }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }

    /// What prepareToPlay clears, without what it allocates and builds (the convolution's
    /// engines alone cost more than the rest of an input): voices, board, reverb tails,
    /// pre-delay, tone filter and gain ramps start as after the first prepare, with the
    /// response last loaded. Call it after restoring the start state.
    void silence()
    {
        DulvaneSingleProcessor& p = *processor;
        p.engine.prepare(sampleRate);
        p.boardBank.reset();
        p.ambient.reset();
        p.preDelay.reset();
        p.convolution.reset();
        for (auto& channel : p.toneState)
            channel[0] = channel[1] = 0.0f;
        p.ambientGain.setCurrentAndTargetValue(startAmbientGain);
        p.convGain.setCurrentAndTargetValue(startConvGain);
        p.tuning.markStale();
    }

    /// Two blocks, a note struck at the start of the first; every sample finite and
    /// inside the limiter's range, and every sample of the dry and reverb signals finite.
    void renderNote()
    {
        for (int block = 0; block < 2; ++block) {
            midi.clear();
            if (block == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
            buffer.clear();
            processor->processBlock(buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i) {
                    const float x = buffer.getSample(c, i);
                    check(std::isfinite(x) && std::abs(x) <= 1.0f);
                }
            // The output stage turns what is not a number into silence, so the stages
            // before it are checked too: a poisoned room would otherwise pass unseen.
            for (const auto* work : {&processor->dryBuffer, &processor->ambientBuffer, &processor->convBuffer})
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        check(std::isfinite(work->getSample(c, i)));
        }
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<DulvaneSingleProcessor> processor;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    float startAmbientGain = 0.0f, startConvGain = 0.0f;
};

}  // namespace fuzz
