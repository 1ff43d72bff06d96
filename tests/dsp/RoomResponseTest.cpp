#include "DecayMeasure.h"
#include "RoomResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double fs = 48000.0;

}  // namespace

TEST(RoomResponse, LengthsGapsAndDeterminism) {
    struct Case {
        int room;
        int length, gap;
    };
    const Case cases[] = {{0, 352799, 1536}, {1, 131039, 528}, {2, 85680, 336}, {3, 37800, 144}};
    for (const Case& c : cases) {
        const RoomResponse r = makeRoomResponse(c.room, fs);
        EXPECT_EQ(r.sampleRate, fs);
        ASSERT_EQ(r.numSamples(), c.length) << generatedRooms[size_t(c.room)].name;
        ASSERT_EQ(int(r.channels[1].size()), c.length);
        for (const std::vector<float>& ch : r.channels) {
            for (int i = 0; i < c.gap; ++i) ASSERT_EQ(ch[size_t(i)], 0.0f) << c.room << " sample " << i;
            EXPECT_NE(ch[size_t(c.gap + 1)], 0.0f) << c.room;  // the tail starts right after the gap
        }
        EXPECT_NE(r.channels[0], r.channels[1]) << c.room;
        const RoomResponse again = makeRoomResponse(c.room, fs);
        EXPECT_EQ(again.channels[0], r.channels[0]) << c.room;
        EXPECT_EQ(again.channels[1], r.channels[1]) << c.room;
    }
}

TEST(RoomResponse, EachBandDecaysInItsTime) {
    // The generator splits its noise with gentle one-pole crossovers, and its low band
    // (weighted 1.6, the slowest) still reaches well above 300 Hz: in the mid and high
    // ranges a slower component remains, which lengthens the measured decay by 10 to 20 %.
    // Below 150 Hz the low band stands alone and must match its time closely.
    for (int room = 0; room < generatedRoomCount; ++room) {
        const RoomDefinition& def = generatedRooms[size_t(room)];
        const RoomResponse r = makeRoomResponse(room, fs);
        const auto measure = [&](double lo, double hi) {
            return decay::reverbTime({decay::band(r.channels[0], fs, lo, hi), decay::band(r.channels[1], fs, lo, hi)},
                                     fs);
        };
        const double low = measure(0.0, 150.0), mid = measure(1500.0, 3000.0), high = measure(12000.0, 0.0);
        EXPECT_NEAR(low, def.lowTime, 0.1 * def.lowTime) << def.name;
        EXPECT_GT(mid, 0.95 * def.midTime) << def.name;
        EXPECT_LT(mid, 1.25 * def.midTime) << def.name;
        EXPECT_GT(high, 0.95 * def.highTime) << def.name;
        EXPECT_LT(high, 1.25 * def.highTime) << def.name;
        EXPECT_GT(low, mid) << def.name;
        EXPECT_GT(mid, 1.5 * high) << def.name;
    }
}

TEST(RoomResponse, OtherRatesAndBadInput) {
    // The room keeps its length in seconds at another rate.
    EXPECT_EQ(makeRoomResponse(3, 96000.0).numSamples(), 75600);
    EXPECT_EQ(makeRoomResponse(3, 44100.0).numSamples(), 34728);

    // Room indices outside the table pick the nearest room, seed included.
    EXPECT_EQ(makeRoomResponse(9, fs).channels, makeRoomResponse(3, fs).channels);
    EXPECT_EQ(makeRoomResponse(-4, 8000.0).channels, makeRoomResponse(0, 8000.0).channels);

    for (double bad : {0.0, -48000.0, std::nan("")}) {
        const RoomResponse r = makeRoomResponse(0, bad);
        EXPECT_EQ(r.numSamples(), 0);
        EXPECT_TRUE(r.channels[1].empty());
    }
    EXPECT_EQ(std::string(generatedRooms[3].name), "Panelled chamber");
}
