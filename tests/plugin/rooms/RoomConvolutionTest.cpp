// The room convolution against the framework's zero-latency convolution of the same
// response, which played the rooms before: the partitioned FFTW engine must give the same
// sound within float rounding (a stated bound relative to the peak), whatever the block
// size; a conditioned file must match what the framework's own loader makes of it; and a
// new response cross-fades in over 50 ms from the one that played.

#include "rooms/ResponsePreparation.h"
#include "rooms/RoomConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

using Convolution = juce::dsp::Convolution;

constexpr double rate = 48000.0;

// The largest difference from the framework's convolution, relative to its output's peak:
// -100 dB. Both sides round in single precision; the framework's own two ways of
// partitioning the same response differ by about as much.
constexpr float soundBound = 1e-5f;

juce::File fixture(const char* name)
{
    return juce::File(DULVANE_FIXTURES_DIR).getChildFile(name);
}

// A decaying noise response, two different channels, with a silent gap before it.
juce::AudioBuffer<float> decayingNoise(int length, int seed = 7)
{
    std::mt19937 random(static_cast<unsigned>(seed));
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
juce::AudioBuffer<float> run(Processor& processor, juce::AudioBuffer<float> signal, int block, int from = 0)
{
    juce::dsp::AudioBlock<float> whole(signal);
    for (; from < signal.getNumSamples(); from += block) {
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
juce::AudioBuffer<float> frameworkConvolution(const juce::AudioBuffer<float>& signal, int block,
                                              const std::function<void(Convolution&)>& load)
{
    Convolution plain{Convolution::NonUniform{512}};
    load(plain);
    plain.prepare({rate, static_cast<juce::uint32>(block), 2});
    plain.reset();
    return run(plain, signal, block);
}

// A room convolution with `conditioned` taken up at once, as the render tool does.
std::unique_ptr<RoomConvolution> roomWith(const juce::AudioBuffer<float>& conditioned, int block)
{
    auto room = std::make_unique<RoomConvolution>();
    room->prepare({rate, static_cast<juce::uint32>(block), 2});
    EXPECT_EQ(room->load(RoomConvolution::partition(conditioned), rate), nullptr);
    room->reset();
    return room;
}

}  // namespace

TEST(RoomConvolution, SoundsLikeTheFrameworksConvolutionAtEveryBlockSize)
{
    const auto signal = input(72000);
    struct Case {
        int responseLength, block;
    };
    // Inside the first partitions, just past a stage, long; blocks small, odd-sized and
    // larger than the largest partition.
    for (const Case c : {Case{5000, 512}, Case{8193, 512}, Case{40000, 512}, Case{70000, 441}, Case{70000, 64},
                         Case{40000, 40000}}) {
        SCOPED_TRACE(testing::Message() << "length " << c.responseLength << ", block " << c.block);
        const auto response = decayingNoise(c.responseLength);
        const auto reference = frameworkConvolution(signal, c.block, [&](Convolution& plain) {
            plain.loadImpulseResponse(juce::AudioBuffer<float>(response), rate, Convolution::Stereo::yes,
                                      Convolution::Trim::no, Convolution::Normalise::yes);
        });
        auto room = roomWith(conditionResponse(response, rate, rate, false), c.block);
        EXPECT_EQ(room->getCurrentIRSize(), c.responseLength);
        EXPECT_LT(relativeDifference(run(*room, signal, c.block), reference), soundBound);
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
        const auto reference = frameworkConvolution(signal, 512, [&](Convolution& plain) {
            plain.loadImpulseResponse(fixture(name), Convolution::Stereo::yes, Convolution::Trim::yes, 0,
                                      Convolution::Normalise::yes);
        });
        auto room = roomWith(conditionResponse(recorded->samples, recorded->sampleRate, rate, true), 512);
        EXPECT_LT(relativeDifference(run(*room, signal, 512), reference), soundBound);
    }
}

TEST(RoomConvolution, ANewResponseFadesInOverFiftyMillisecondsFromTheOneThatPlayed)
{
    const int block = 256, switchAt = 30 * block, fadeLength = 2400;  // 50 ms at 48 kHz
    const auto signal = input(160 * block);
    const auto first = conditionResponse(decayingNoise(20000, 1), rate, rate, false);
    const auto second = conditionResponse(decayingNoise(9000, 2), rate, rate, false);

    // Each response alone: the first from the start, the second from the switch on.
    auto alone = roomWith(first, block);
    const auto firstAlone = run(*alone, signal, block);
    alone = roomWith(second, block);
    const auto secondAlone = run(*alone, signal, block, switchAt);

    auto room = roomWith(first, block);
    juce::AudioBuffer<float> output(signal);
    juce::dsp::AudioBlock<float> whole(output);
    for (int from = 0; from < output.getNumSamples(); from += block) {
        if (from == switchAt) {
            EXPECT_EQ(room->load(RoomConvolution::partition(second), rate), nullptr);  // nothing idle yet
            EXPECT_TRUE(room->isFading());
        }
        auto part = whole.getSubBlock(static_cast<size_t>(from), static_cast<size_t>(block));
        room->process(juce::dsp::ProcessContextReplacing<float>(part));
    }
    EXPECT_FALSE(room->isFading());
    EXPECT_EQ(room->getCurrentIRSize(), 9000);

    float peak = 0.0f, worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i) {
            const float share = i < switchAt ? 1.0f : std::max(0.0f, 1.0f - static_cast<float>(i - switchAt + 1) / fadeLength);
            const float expected = i < switchAt ? firstAlone.getSample(c, i)
                                                : secondAlone.getSample(c, i) * (1.0f - share) + firstAlone.getSample(c, i) * share;
            peak = std::max(peak, std::abs(expected));
            worst = std::max(worst, std::abs(output.getSample(c, i) - expected));
        }
    EXPECT_LT(worst / peak, 1e-6f);

    // The next response sends back the one that faded out; one made for another rate is refused.
    auto idle = room->load(RoomConvolution::partition(first), rate);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->length(), 20000);
    room->reset();
    EXPECT_NE(room->load(RoomConvolution::partition(second), 44100.0), nullptr);
    EXPECT_EQ(room->getCurrentIRSize(), 20000);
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
