// The two reverbs in the render loop: their settings reach them, both always run, and a
// mute or un-mute ramps the reverb's gain linearly over 30 ms (1440 samples at 48 kHz).
// The output is tanh(dry + a x ambient + k x convolution); with the strings the same in
// every render, atanh of the output minus atanh of the fully muted output is the
// reverbs' share, so the gain's ramp can be read off the rendered sound.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using harness::Event;
using harness::Host;
using harness::maxDifference;
using harness::on;
using harness::setParameter;

namespace {

constexpr int ramp = 1440;
constexpr int muteAt = 23 * 512;   // block boundaries, while the notes still ring
constexpr int unmuteAt = 47 * 512;
constexpr int length = 60 * 512;

const std::vector<Event> notes{{0, on(55)}, {300, on(62)}, {4000, on(71)}};

// Renders with both mutes as given; `toggle` names a mute that goes on at muteAt and off
// again at unmuteAt.
juce::AudioBuffer<float> render(bool ambMute, bool convMute, const char* toggle = nullptr)
{
    Host host;
    DulvaneSingleProcessor& p = *host.processor;
    setParameter(p, "convRoom", 3.0f);
    setParameter(p, "ambMute", ambMute ? 1.0f : 0.0f);
    setParameter(p, "convMute", convMute ? 1.0f : 0.0f);
    host.prepare();
    p.takeUpImpulseResponseNow();

    juce::AudioBuffer<float> out(2, length);
    auto part = [&](int from, int to, const std::vector<Event>& events) {
        const auto b = host.render(to - from, events);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, from, b, c, 0, to - from);
    };
    if (toggle == nullptr) {
        part(0, length, notes);
    } else {
        part(0, muteAt, notes);
        setParameter(p, toggle, 1.0f);
        part(muteAt, unmuteAt, {});
        setParameter(p, toggle, 0.0f);
        part(unmuteAt, length, {});
    }
    return out;
}

// Least-squares gain of `x - base` against `full - base` over samples [from, from + n).
double gainOver(const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& full,
                const juce::AudioBuffer<float>& base, int from, int n)
{
    double xy = 0.0, yy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < from + n; ++i) {
            const double b = std::atanh(static_cast<double>(base.getSample(c, i)));
            const double y = std::atanh(static_cast<double>(full.getSample(c, i))) - b;
            const double v = std::atanh(static_cast<double>(x.getSample(c, i))) - b;
            xy += v * y;
            yy += y * y;
        }
    return yy > 0.0 ? xy / yy : 0.0;
}

juce::AudioBuffer<float> slice(const juce::AudioBuffer<float>& b, int from, int n)
{
    juce::AudioBuffer<float> s(2, n);
    for (int c = 0; c < 2; ++c)
        s.copyFrom(c, 0, b, c, from, n);
    return s;
}

}  // namespace

TEST(ProcessorReverbs, AMuteRampsOverThirtyMillisecondsWhileTheReverbRunsOn)
{
    const auto silentReverbs = render(true, true);
    for (const bool ambient : {true, false}) {
        SCOPED_TRACE(ambient ? "ambMute" : "convMute");
        const auto full = render(!ambient, ambient);            // only this reverb, all along
        const auto toggled = render(!ambient, ambient, ambient ? "ambMute" : "convMute");

        EXPECT_GT(maxDifference(full, silentReverbs), 1e-3f);  // the reverb is heard
        EXPECT_EQ(maxDifference(slice(toggled, 0, muteAt), slice(full, 0, muteAt)), 0.0f);

        // Down in a straight line over 1440 samples, then silent: s samples into the ramp
        // the gain is 1 - (s + 1) / 1440 of its set value (measured over 16 samples).
        for (const int at : {0, 360, 720, 1080}) {
            const double expected = 1.0 - (at + 8.5) / ramp;
            EXPECT_NEAR(gainOver(toggled, full, silentReverbs, muteAt + at, 16), expected, 0.01) << at;
        }
        EXPECT_EQ(maxDifference(slice(toggled, muteAt + ramp, unmuteAt - muteAt - ramp),
                                slice(silentReverbs, muteAt + ramp, unmuteAt - muteAt - ramp)),
                  0.0f);

        // Up again: the reverb kept running underneath, so once the ramp is over the output
        // is exactly that of the render that was never muted.
        EXPECT_NEAR(gainOver(toggled, full, silentReverbs, unmuteAt + 712, 16), (712 + 8.5) / ramp, 0.01);
        EXPECT_EQ(maxDifference(slice(toggled, unmuteAt + ramp, length - unmuteAt - ramp),
                                slice(full, unmuteAt + ramp, length - unmuteAt - ramp)),
                  0.0f);
    }
}

TEST(ProcessorReverbs, TheAmbientSettingsReachTheReverb)
{
    Host host;
    DulvaneSingleProcessor& p = *host.processor;
    host.prepare(false);
    host.render(512);
    EXPECT_EQ(p.ambient.currentSpace(), 1);
    EXPECT_EQ(p.ambientSettings.space.load(), 1);

    setParameter(p, "ambSpace", 2.0f);
    setParameter(p, "ambDecay", 1.5f);
    setParameter(p, "ambDamp", 0.25f);
    host.render(512);
    EXPECT_EQ(p.ambientSettings.space.load(), 2);
    EXPECT_FLOAT_EQ(p.ambientSettings.decay.load(), 1.5f);
    EXPECT_FLOAT_EQ(p.ambientSettings.damping.load(), 0.25f);
    host.render(4800);  // the old space fades out (5 ms time constant), then the new one takes over
    EXPECT_EQ(p.ambient.currentSpace(), 2);
}
