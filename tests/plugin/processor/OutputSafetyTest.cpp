// What keeps a NaN or an infinity out of the host's buffer and lets the instrument recover
// from one: the output stage turns a mixed value that is not a number into silence (and
// an infinite one into -1 or 1), and the render loop clears a tone filter or reverb that
// one has reached. The
// engine blowing up on long blocks is the real case: a board too thin to be stable,
// played in blocks of 32768 samples, grew past the float range before its safety check.

#include "processor/OutputStage.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using harness::Event;
using harness::Host;
using harness::on;
using harness::rms;
using harness::setParameter;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float top = std::numeric_limits<float>::max();

// Every sample of every channel is a finite number inside -1 .. 1.
::testing::AssertionResult finiteAndLimited(const juce::AudioBuffer<float>& out)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i) {
            const float s = out.getSample(c, i);
            if (!std::isfinite(s) || std::abs(s) > 1.0f)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << s;
        }
    return ::testing::AssertionSuccess();
}

// A board of half a millimetre with full rib stiffening, over five keys: the engine blows
// up on the lowest.
constexpr const char* unstableInstrument =
    R"({"board":{"thicknessM":0.0005,"ribStiffening":1},"rules":{"lowNote":36,"highNote":40}})";

}  // namespace

TEST(OutputStage, NeverPassesANonFiniteSample)
{
    struct Case {
        float dry, ambient, conv, ambientGain, convGain;
        float expected;  // NaN: tanh of the sum
    };
    const std::vector<Case> cases{
        {0.3f, -0.2f, 0.1f, 0.12f, 2.5f, notANumber},  // the plain limiter
        {25.0f, 0.0f, 0.0f, 0.0f, 0.0f, notANumber},   // limited to 1
        {top, 0.0f, 0.0f, 0.0f, 0.0f, notANumber},     // the largest float: 1
        {notANumber, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {inf, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},    // tanh's limits
        {-inf, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f},
        {0.3f, notANumber, 0.0f, 0.12f, 2.5f, 0.0f},
        {0.3f, 0.0f, -inf, 0.12f, 2.5f, -1.0f},
        {0.3f, inf, 0.0f, 0.0f, 2.5f, 0.0f},    // muted: 0 x infinity is NaN
        {0.3f, 0.0f, notANumber, 0.12f, 0.0f, 0.0f},   // muted
        {top, top, 0.0f, 1.0f, 0.0f, 1.0f},     // a sum that overflows
        {-top, 0.0f, top, 0.0f, 2.0f, 1.0f},    // 2 x top overflows
        {inf, -inf, 0.0f, 1.0f, 0.0f, 0.0f},    // infinity minus infinity is NaN
    };
    for (const auto& c : cases) {
        const float mixed = outputStage::mix(c.dry, c.ambient, c.conv, c.ambientGain, c.convGain);
        const float out = outputStage::limit(mixed);
        SCOPED_TRACE(testing::Message() << c.dry << " " << c.ambient << " " << c.conv << " -> " << out);
        ASSERT_TRUE(std::isfinite(out));
        EXPECT_LE(std::abs(out), 1.0f);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(out, std::tanh(c.dry + c.ambientGain * c.ambient + c.convGain * c.conv));
        } else {
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST(OutputStage, APoisonedToneFilterIsClearedAndTheInstrumentPlaysOn)
{
    // A NaN in the tone filter's state reaches the dry signal, both reverbs and the
    // pre-delay. The block stays finite; every poisoned stage starts afresh, so the next
    // note sounds, dry and through both reverbs.
    Host host;
    DulvaneSingleProcessor& p = *host.processor;
    setParameter(p, "tone", 0.5f);
    setParameter(p, "convRoom", 3.0f);
    host.prepare();
    p.takeUpImpulseResponseNow();
    EXPECT_TRUE(finiteAndLimited(host.render(2048, {{0, on(60)}})));

    p.toneState[0][0] = notANumber;
    p.toneState[1][1] = inf;
    const auto poisoned = host.render(512);
    EXPECT_TRUE(finiteAndLimited(poisoned));
    for (const auto& stages : p.toneState)
        EXPECT_TRUE(std::isfinite(stages[0]) && std::isfinite(stages[1]));

    const auto after = host.render(24000, {{0, on(67)}});
    EXPECT_TRUE(finiteAndLimited(after));
    EXPECT_GT(rms(after, 0, 0, 4800), 1e-3);
    EXPECT_GT(rms(after, 1, 0, 4800), 1e-3);
    // The reverbs play again: their outputs are numbers, and they sound.
    for (const auto* work : {&p.ambientBuffer, &p.convBuffer}) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(work->getSample(c, i)));
        EXPECT_GT(work->getMagnitude(0, 512), 0.0f);
    }
}

TEST(OutputStage, AfterTheEngineBlowsUpEveryStageIsClearedEvenOnLongBlocks)
{
    // Key 36 of the unstable instrument, in blocks of 32768 samples as the render tool may
    // ask: the engine grew past the float range within one block, the converted samples
    // were infinities, and the tone filter and both reverbs held NaN for good: every
    // output sample was NaN.
    const juce::TemporaryFile instrument(".json");
    ASSERT_TRUE(instrument.getFile().replaceWithText(unstableInstrument));
    for (const int block : {32768, 512}) {
        SCOPED_TRACE(block);
        Host host(48000.0, block);
        DulvaneSingleProcessor& p = *host.processor;
        setParameter(p, "tone", 0.5f);
        juce::String error;
        ASSERT_TRUE(p.loadInstrumentFile(instrument.getFile(), error)) << error;
        host.prepare();
        p.takeUpImpulseResponseNow();
        const auto stops = p.engine.safetyStopCount();

        const auto out = host.render(4 * 32768, {{0, on(36)}});
        EXPECT_TRUE(finiteAndLimited(out));
        EXPECT_GT(p.engine.safetyStopCount(), stops);  // it did blow up
        for (const auto& stages : p.toneState)
            EXPECT_TRUE(std::isfinite(stages[0]) && std::isfinite(stages[1]));

        // The strings were stopped and the tone filter, reverbs and pre-delay cleared of
        // the blow-up's sound (in blocks of 512 they held it finite, and the output stayed
        // at full scale for seconds): silence follows.
        EXPECT_EQ(out.getMagnitude(32768, 3 * 32768), 0.0f);
    }
}
