// The room convolution against the framework's plain zero-latency convolution of the same
// response: cutting the response into an early part and a late part with its own latency
// must give the same sound, sample for sample within float rounding, whatever the block
// size; and a response conditioned here (trimmed, resampled, normalised) must match what
// the framework's own loader makes of the same file.

#include "RoomConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

using Convolution = juce::dsp::Convolution;

constexpr double rate = 48000.0;

juce::File fixture(const char* name)
{
    return juce::File(DULVANE_FIXTURES_DIR).getChildFile(name);
}

// A decaying noise response, two different channels, with a silent gap before it.
juce::AudioBuffer<float> decayingNoise(int length)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    juce::AudioBuffer<float> response(2, length);
    response.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 300; i < length; ++i)
            response.setSample(c, i, uniform(random) * std::exp(-3.0f * static_cast<float>(i) / static_cast<float>(length)));
    return response;
}

// Clicks and a burst of noise, so that every partition boundary is crossed with signal.
juce::AudioBuffer<float> input(int length)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    juce::AudioBuffer<float> x(2, length);
    x.clear();
    for (int i = 0; i < length; ++i) {
        const float s = (i % 9973 == 17 ? 1.0f : 0.0f) + (i > 20000 && i < 26000 ? uniform(random) : 0.0f);
        x.setSample(0, i, s);
        x.setSample(1, i, s);
    }
    return x;
}

template <typename Processor>
juce::AudioBuffer<float> run(Processor& processor, juce::AudioBuffer<float> signal, int block)
{
    juce::dsp::AudioBlock<float> whole(signal);
    for (int from = 0; from < signal.getNumSamples(); from += block) {
        auto part = whole.getSubBlock(static_cast<size_t>(from),
                                      static_cast<size_t>(std::min(block, signal.getNumSamples() - from)));
        processor.process(juce::dsp::ProcessContextReplacing<float>(part));
    }
    return signal;
}

// Largest difference between two renders, relative to the reference's peak.
float relativeDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& reference)
{
    float peak = 0.0f, difference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i) {
            peak = std::max(peak, std::abs(reference.getSample(c, i)));
            difference = std::max(difference, std::abs(a.getSample(c, i) - reference.getSample(c, i)));
        }
    return peak > 0.0f ? difference / peak : difference;
}

// The framework's zero-latency convolution with the whole response, the reference.
juce::AudioBuffer<float> plainConvolution(const juce::AudioBuffer<float>& signal, int block,
                                          const std::function<void(Convolution&)>& load)
{
    Convolution plain{Convolution::NonUniform{512}};
    load(plain);
    plain.prepare({rate, static_cast<juce::uint32>(block), 2});
    plain.reset();
    return run(plain, signal, block);
}

juce::AudioBuffer<float> roomConvolution(const juce::AudioBuffer<float>& signal, int block,
                                         const juce::AudioBuffer<float>& conditioned)
{
    RoomConvolution room;
    room.prepare({rate, static_cast<juce::uint32>(block), 2});
    room.load(splitResponse(conditioned, room.splitPoint()), rate);
    room.prepare({rate, static_cast<juce::uint32>(block), 2});  // takes the response up at once
    room.reset();
    return run(room, signal, block);
}

}  // namespace

TEST(RoomConvolution, SoundsLikeTheWholeResponseAtEveryBlockSize)
{
    const auto signal = input(72000);
    struct Case {
        int responseLength, block;
    };
    // Shorter than the split point, just past it, long; blocks small, odd-sized and
    // larger than the usual split point (which then grows with the block).
    for (const Case c : {Case{5000, 512}, Case{8193, 512}, Case{40000, 512}, Case{40000, 441}, Case{40000, 16384}}) {
        SCOPED_TRACE(testing::Message() << "length " << c.responseLength << ", block " << c.block);
        const auto response = decayingNoise(c.responseLength);
        const auto reference = plainConvolution(signal, c.block, [&](Convolution& plain) {
            plain.loadImpulseResponse(juce::AudioBuffer<float>(response), rate, Convolution::Stereo::yes,
                                      Convolution::Trim::no, Convolution::Normalise::yes);
        });
        const auto split = roomConvolution(signal, c.block, conditionResponse(response, rate, rate, false));
        EXPECT_LT(relativeDifference(split, reference), 2e-5f);
    }
}

TEST(RoomConvolution, AConditionedFileMatchesTheFrameworksOwnReading)
{
    // 44.1 kHz files played at 48 kHz: resampled, trimmed and normalised on both sides.
    const auto signal = input(30000);
    for (const char* name : {"room-44k1-stereo-24.wav", "room-96k-mono-24.wav"}) {
        SCOPED_TRACE(name);
        const auto recorded = readImpulseResponseFile(fixture(name));
        ASSERT_TRUE(recorded.has_value());
        const auto reference = plainConvolution(signal, 512, [&](Convolution& plain) {
            plain.loadImpulseResponse(fixture(name), Convolution::Stereo::yes, Convolution::Trim::yes, 0,
                                      Convolution::Normalise::yes);
        });
        const auto split =
            roomConvolution(signal, 512, conditionResponse(recorded->samples, recorded->sampleRate, rate, true));
        EXPECT_LT(relativeDifference(split, reference), 2e-5f);
    }
}

TEST(RoomConvolution, FilesThatCannotBeReadGiveNothing)
{
    const juce::TemporaryFile text(".wav"), huge(".wav");
    ASSERT_TRUE(text.getFile().replaceWithText("this is not a sound"));
    EXPECT_FALSE(readImpulseResponseFile(text.getFile()).has_value());
    EXPECT_FALSE(readImpulseResponseFile(fixture("no-such-file.wav")).has_value());

    // A WAV header whose data chunk claims 4 GB: refused, not allocated.
    juce::MemoryBlock wav;
    ASSERT_TRUE(fixture("click-48k-mono.wav").loadFileAsData(wav));
    auto* bytes = static_cast<unsigned char*>(wav.getData());
    for (size_t i = 12; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp(bytes + i, "data", 4) == 0) {
            std::memset(bytes + i + 4, 0xFF, 4);
            break;
        }
    ASSERT_TRUE(huge.getFile().replaceWithData(wav.getData(), wav.getSize()));
    const auto claimed = readImpulseResponseFile(huge.getFile());
    if (claimed.has_value()) {
        EXPECT_LE(claimed->samples.getNumSamples(), longestResponseSamples);
    }
}
