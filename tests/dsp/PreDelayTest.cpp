#include "PreDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// Index of the first non-zero sample, or -1.
int onset(const std::vector<float>& x) {
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f) return int(i);
    return -1;
}

}  // namespace

TEST(PreDelay, DelaysByWholeSamplesAcrossBlocks) {
    struct Case {
        double rate, ms;
        int delay;
    };
    const Case cases[] = {
        {48000.0, 0.0, 0},       // the same sample passes through
        {48000.0, 10.0, 480},
        {48000.0, 100.0, 4800},
        {44100.0, 10.5, 463},    // 463.05 truncated
        {48000.0, 500.0, 5766},  // held within the 120 ms line: 5760 + 8 - 2
        {48000.0, -3.0, 0},
    };
    for (const Case& c : cases) {
        PreDelay delay;
        delay.prepare(c.rate);
        EXPECT_EQ(delay.delaySamples(c.ms), c.delay);

        const int total = 6000;
        std::vector<float> in(total, 0.0f), left(total), right(total);
        in[0] = 1.0f;
        in[1] = 0.5f;
        for (int i = 0; i < total; i += 300) {  // blocks that do not divide the delay
            const float* input[] = {in.data() + i, in.data() + i};
            float* output[] = {left.data() + i, right.data() + i};
            delay.process(input, output, 300, c.ms);
        }
        EXPECT_EQ(onset(left), c.delay) << c.ms;
        EXPECT_EQ(onset(right), c.delay) << c.ms;
        EXPECT_EQ(left[size_t(c.delay + 1)], 0.5f) << c.ms;
    }
}

TEST(PreDelay, RunsInPlaceAndClearsOnReset) {
    PreDelay delay;
    std::vector<float> l(100, 1.0f), r(100, 2.0f);
    float* channels[] = {l.data(), r.data()};
    delay.process(channels, channels, 100, 1.0);  // unprepared: untouched
    EXPECT_EQ(l[0], 1.0f);

    delay.prepare(48000.0);
    delay.process(channels, channels, 100, 1.0);  // 48 samples
    EXPECT_EQ(l[47], 0.0f);
    EXPECT_EQ(l[48], 1.0f);
    EXPECT_EQ(r[48], 2.0f);

    delay.reset();
    std::vector<float> zeros(100, 0.0f);
    float* silent[] = {zeros.data(), zeros.data()};
    delay.process(silent, silent, 100, 1.0);
    EXPECT_EQ(onset(zeros), -1);
}
