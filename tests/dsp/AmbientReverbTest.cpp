#include "AmbientReverb.h"
#include "AmbientSpaces.h"
#include "DecayMeasure.h"
#include "ReferenceAmbientReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr int block = 64;

struct Stereo {
    std::vector<float> left, right;
};

/// Runs the reverb over `input` (both channels the same) in blocks and returns its output.
Stereo render(AmbientReverb& reverb, const std::vector<float>& input) {
    Stereo out{input, input};
    for (size_t i = 0; i < input.size(); i += block) {
        const int n = static_cast<int>(std::min<size_t>(block, input.size() - i));
        reverb.process(out.left.data() + i, out.right.data() + i, n);
    }
    return out;
}

/// Silence until the requested space has taken over and faded in fully.
void settle(AmbientReverb& reverb) {
    render(reverb, std::vector<float>(static_cast<size_t>(0.2 * fs), 0.0f));
}

std::vector<float> noiseBurst(int samples) {
    std::vector<float> x(static_cast<size_t>(samples));
    unsigned v = 12345;
    for (float& s : x) {
        v = v * 1664525u + 1013904223u;
        s = static_cast<float>(v >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

double rms(const std::vector<float>& x, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(count));
}

}  // namespace

TEST(AmbientReverb, ReverbTimeAndDampingFollowTheSpaceAndTheSettings) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int space;
        float decay, damping;
        float reverbTime, coefficient;
    };
    const Case cases[] = {
        {1, 1.0f, 0.5f, 1.8f, 0.425f},    // the defaults
        {2, 2.0f, 0.5f, 13.0f, 0.595f},   // longest reachable time
        {2, 9.0f, 1.0f, 13.0f, 0.85f},    // decay held at 2; damping capped at 1
        {0, 0.5f, 0.0f, 0.35f, 0.0425f},  // shortest time, least damping
        {0, 0.1f, -3.0f, 0.35f, 0.0425f},
        {7, 1.0f, 0.5f, 6.5f, 0.595f},    // space index held within the table
        {-2, 1.0f, 0.5f, 0.7f, 0.3825f},
        {1, nan, nan, 0.9f, 0.085f},      // corrupt settings fall to the lower bound
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ambientReverbTime(c.space, c.decay), c.reverbTime, 1e-5f) << c.space << " " << c.decay;
        EXPECT_NEAR(ambientDampingCoefficient(c.space, c.damping), c.coefficient, 1e-6f)
            << c.space << " " << c.damping;
    }
}

TEST(AmbientReverb, LineSizesFollowTheRate) {
    struct Case {
        double rate;
        int lines[8];
        int diffusers[2];
    };
    const Case cases[] = {
        {48000.0, {4096, 4096, 4096, 4096, 8192, 8192, 8192, 8192}, {149, 113}},
        {44100.0, {4096, 4096, 4096, 4096, 4096, 8192, 8192, 8192}, {136, 103}},
        {96000.0, {8192, 8192, 8192, 8192, 16384, 16384, 16384, 16384}, {298, 226}},
    };
    AmbientSettings settings;
    AmbientReverb reverb(settings);
    for (const Case& c : cases) {
        reverb.prepare(c.rate);
        for (int j = 0; j < 8; ++j) EXPECT_EQ(reverb.networkLineLength(j), c.lines[j]) << c.rate << " line " << j;
        EXPECT_EQ(reverb.diffuserDelay(0), c.diffusers[0]) << c.rate;
        EXPECT_EQ(reverb.diffuserDelay(1), c.diffusers[1]) << c.rate;
    }
}

TEST(AmbientReverb, TailFallsSixtyDecibelsInTheReverbTime) {
    enum Band { low, high };
    struct Case {
        int space;
        float decay, damping;
        Band band;
        double expected;  // seconds
    };
    // Above 250 Hz the tail follows the reverb time, below it the time times the space's
    // low factor. Damping shortens the highs further, so the upper band sits low
    // (400 .. 900 Hz) and the cathedral's damping is turned down.
    const Case cases[] = {
        {1, 1.0f, 0.5f, high, 1.8},  // Hall at the defaults
        {1, 1.0f, 0.5f, low, 1.8},
        {0, 1.0f, 0.5f, high, 0.7},  // Chamber
        {0, 1.0f, 0.5f, low, 0.595},
        {2, 1.0f, 0.0f, high, 6.5},  // Cathedral
        {2, 1.0f, 0.0f, low, 8.45},
        {1, 0.5f, 0.5f, high, 0.9},  // the decay factor scales the time
    };
    for (const Case& c : cases) {
        AmbientSettings settings;
        settings.space = c.space;
        settings.decay = c.decay;
        settings.damping = c.damping;
        AmbientReverb reverb(settings);
        reverb.prepare(fs);
        settle(reverb);

        std::vector<float> impulse(static_cast<size_t>(1.1 * c.expected * fs) + 4800, 0.0f);
        impulse[0] = 1.0f;
        const Stereo out = render(reverb, impulse);
        const double lo = c.band == low ? 50.0 : 400.0, hi = c.band == low ? 160.0 : 900.0;
        const double measured =
            decay::reverbTime({decay::band(out.left, fs, lo, hi), decay::band(out.right, fs, lo, hi)}, fs);
        EXPECT_NEAR(measured, c.expected, 0.1 * c.expected)
            << "space " << c.space << " decay " << c.decay << (c.band == low ? " below" : " above") << " 250 Hz";
    }
}

TEST(AmbientReverb, StaysStableAtTheLongestAndMostDampedSettings) {
    // With the damping applied to the high band alone, its phase lag against the low band
    // lifted the loop gain above 1 near 350 Hz: the cathedral rang up without end.
    AmbientSettings settings;
    settings.space = 2;
    settings.decay = 2.0f;
    settings.damping = 1.0f;
    AmbientReverb reverb(settings);
    reverb.prepare(fs);
    settle(reverb);
    std::vector<float> impulse(size_t(20.0 * fs), 0.0f);
    impulse[0] = 1.0f;
    const Stereo out = render(reverb, impulse);
    const size_t second = size_t(fs);
    const double early = rms(out.left, second, second), late = rms(out.left, 19 * second, second);
    EXPECT_LT(late, early * 1e-3);  // at least 60 dB down after 18 s
}

TEST(AmbientReverb, SpaceChangeFadesOutClearsAndFadesIn) {
    AmbientSettings settings;
    AmbientReverb reverb(settings);
    reverb.prepare(fs);
    render(reverb, noiseBurst(int(0.3 * fs)));
    const float ringing = float(rms(render(reverb, std::vector<float>(block, 0.0f)).left, 0, block));
    ASSERT_GT(ringing, 1e-3f);

    settings.space = 2;
    std::vector<float> levels;
    float fadeBeforeSwitch = 1.0f;
    int blocks = 0;
    while (reverb.currentSpace() != 2 && blocks < 100) {
        fadeBeforeSwitch = reverb.fadeLevel();
        levels.push_back(float(rms(render(reverb, std::vector<float>(block, 0.0f)).left, 0, block)));
        ++blocks;
    }
    // The 5 ms fade reaches 1 % after about 23 ms; the switch waits for it.
    EXPECT_EQ(reverb.currentSpace(), 2);
    const double switchMs = blocks * block / fs * 1000.0;
    EXPECT_GT(switchMs, 20.0);
    EXPECT_LT(switchMs, 27.0);
    EXPECT_LT(fadeBeforeSwitch, 0.01f);
    EXPECT_LT(levels.at(levels.size() - 2), 0.02f * ringing);
    for (size_t b = 1; b + 1 < levels.size(); ++b) EXPECT_LT(levels[b], levels[b - 1]) << "block " << b;

    // The old tail is gone: silence in gives exact silence out, while the fade returns.
    EXPECT_LT(reverb.fadeLevel(), 0.3f);
    const Stereo after = render(reverb, std::vector<float>(size_t(0.03 * fs), 0.0f));
    for (size_t i = 0; i < after.left.size(); ++i) {
        ASSERT_EQ(after.left[i], 0.0f) << i;
        ASSERT_EQ(after.right[i], 0.0f) << i;
    }
    EXPECT_GT(reverb.fadeLevel(), 0.99f);

    // And the new space sounds.
    std::vector<float> impulse(size_t(0.3 * fs), 0.0f);
    impulse[0] = 1.0f;
    EXPECT_GT(rms(render(reverb, impulse).left, 0, impulse.size()), 1e-4);
}

TEST(AmbientReverb, ReturningBeforeTheSwitchRestoresTheLevelWithoutClearing) {
    AmbientSettings settings, referenceSettings;
    AmbientReverb reverb(settings), reference(referenceSettings);
    reverb.prepare(fs);
    reference.prepare(fs);
    const std::vector<float> burst = noiseBurst(int(0.3 * fs));
    render(reverb, burst);
    render(reference, burst);

    const std::vector<float> silence(block, 0.0f);
    settings.space = 2;
    for (int b = 0; b < 2; ++b) {
        const float out = float(rms(render(reverb, silence).left, 0, block));
        const float ref = float(rms(render(reference, silence).left, 0, block));
        EXPECT_LT(out, 0.95f * ref);
    }
    settings.space = 1;
    const std::vector<float> rest(size_t(0.05 * fs), 0.0f);
    const Stereo out = render(reverb, rest);
    const Stereo ref = render(reference, rest);
    EXPECT_EQ(reverb.currentSpace(), 1);
    const size_t last = size_t(0.01 * fs);
    EXPECT_NEAR(rms(out.left, rest.size() - last, last) / rms(ref.left, rest.size() - last, last), 1.0, 1e-3);
    EXPECT_NEAR(rms(out.right, rest.size() - last, last) / rms(ref.right, rest.size() - last, last), 1.0, 1e-3);
}

TEST(AmbientReverb, OneChannelInPlaceGivesTheLeftResult) {
    AmbientSettings settings;
    AmbientReverb mono(settings), stereo(settings);
    mono.prepare(fs);
    stereo.prepare(fs);
    const std::vector<float> input = noiseBurst(4096);
    std::vector<float> one = input, left = input, right = input;
    for (size_t i = 0; i < input.size(); i += 512) {
        mono.process(one.data() + i, one.data() + i, 512);
        stereo.process(left.data() + i, right.data() + i, 512);
    }
    EXPECT_EQ(one, left);
    EXPECT_NE(left, right);
}

TEST(AmbientReverb, LeavesTheBufferAloneUntilPreparedAndClearsOnReset) {
    AmbientSettings settings;
    AmbientReverb reverb(settings);
    std::vector<float> left = noiseBurst(256), right = left;
    const std::vector<float> original = left;
    reverb.process(left.data(), right.data(), 256);
    EXPECT_EQ(left, original);
    reverb.prepare(0.0);
    reverb.process(left.data(), right.data(), 256);
    EXPECT_EQ(left, original);

    reverb.prepare(fs);
    reverb.process(left.data(), right.data(), 0);
    reverb.process(left.data(), right.data(), -5);
    EXPECT_EQ(left, original);

    render(reverb, noiseBurst(int(0.2 * fs)));
    reverb.reset();
    const Stereo out = render(reverb, std::vector<float>(4096, 0.0f));
    EXPECT_EQ(rms(out.left, 0, 4096), 0.0);
    EXPECT_EQ(rms(out.right, 0, 4096), 0.0);
}

TEST(AmbientReverb, SoundsLikeTheSampleBySampleReverb) {
    // The vector network and the chunked early reflections against the reverb as first
    // written, one sample at a time: every space, a space change with its fade, other
    // settings, mono, blocks shorter and longer than a chunk. The same arithmetic in
    // another order of work: the same samples, bit for bit.
    struct Case {
        double rate;
        int space, changeTo, block;
        float decay, damping;
        bool mono;
    };
    const Case cases[] = {
        {48000.0, 1, 1, 512, 1.0f, 0.5f, false}, {48000.0, 2, 0, 64, 2.0f, 1.0f, false},
        {44100.0, 0, 2, 1000, 0.5f, 0.0f, false}, {96000.0, 1, 1, 333, 1.3f, 0.8f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, space " << c.space << " to " << c.changeTo << ", block " << c.block);
        AmbientSettings settings;
        settings.space = c.space;
        settings.decay = c.decay;
        settings.damping = c.damping;
        AmbientReverb reverb(settings);
        reference::AmbientReverb plain(settings);
        reverb.prepare(c.rate);
        plain.prepare(c.rate);

        std::vector<float> input = noiseBurst(static_cast<int>(0.3 * c.rate));
        input.resize(static_cast<size_t>(1.5 * c.rate), 0.0f);
        Stereo fast{input, input}, slow{input, input};
        for (size_t i = 0; i < input.size(); i += static_cast<size_t>(c.block)) {
            if (i >= input.size() / 2) settings.space = c.changeTo;
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.block), input.size() - i));
            reverb.process(fast.left.data() + i, c.mono ? nullptr : fast.right.data() + i, n);
            plain.process(slow.left.data() + i, c.mono ? nullptr : slow.right.data() + i, n);
        }
        EXPECT_GT(rms(slow.left, 0, input.size()), 0.01);
        EXPECT_EQ(fast.left, slow.left);
        EXPECT_EQ(fast.right, slow.right);
        EXPECT_EQ(reverb.currentSpace(), plain.currentSpace());
    }
}
