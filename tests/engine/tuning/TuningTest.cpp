#include "tuning/Temperaments.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double hzTolerance = 5.0e-5;     // the figures below are given to four decimals
constexpr double centTolerance = 5.0e-5;

std::array<double, 128> table(double pitchHz, int temperament, int tonic) {
    std::array<double, 128> t{};
    computeNoteFrequencies(pitchHz, temperament, tonic, t);
    return t;
}

// Deviation of a pitch class from equal temperament anchored at A (what the table plays).
double centsRelativeToA(int temperament, int tonic, int pitchClassAboveC) {
    auto pc = [](int v) { return ((v % 12) + 12) % 12; };
    return temperamentCents(temperament, pc(pitchClassAboveC - tonic)) - temperamentCents(temperament, pc(9 - tonic));
}

}  // namespace

TEST(Tuning, KeyA4SoundsExactlyAtThePitchStandardInEveryTemperamentAndTonic) {
    for (int pitch = 0; pitch < static_cast<int>(pitchStandardsHz.size()); ++pitch)
        for (int temperament = 0; temperament <= temperaments::tuningFileIndex + 1; ++temperament)
            for (int tonic = 0; tonic < 12; ++tonic) {
                Tuning tuning;
                tuning.refreshResolved(pitchStandardHz(pitch), temperament, tonic);
                EXPECT_EQ(tuning.keyFrequency(69), pitchStandardsHz[static_cast<std::size_t>(pitch)])
                    << pitch << " " << temperament << " " << tonic;
            }
    EXPECT_EQ(pitchStandardHz(0), 392.0);
    EXPECT_EQ(pitchStandardHz(1), 415.0);
    EXPECT_EQ(pitchStandardHz(2), 440.0);
    EXPECT_EQ(pitchStandardHz(3), 466.0);
    EXPECT_EQ(pitchStandardHz(4), 430.0);
    EXPECT_EQ(pitchStandardHz(5), 435.0);
    EXPECT_EQ(pitchStandardHz(6), 442.0);
    EXPECT_EQ(pitchStandardHz(-4), 392.0);
    EXPECT_EQ(pitchStandardHz(9), 442.0);  // clamped to the last standard
}

TEST(Tuning, KnownFrequenciesAt415Hz) {
    struct Case {
        int temperament, tonic, key;
        double hz;
    };
    const Case cases[] = {
        {0, 0, 60, 246.7605},                                                               // equal
        {1, 0, 60, 248.2279}, {1, 0, 64, 310.2849}, {1, 0, 63, 296.9499}, {1, 0, 68, 387.8561},  // meantone on C
        {2, 0, 60, 245.9259}, {2, 0, 64, 311.2500},                                         // Pythagorean on C
    };
    for (const Case& c : cases)
        EXPECT_NEAR(table(415.0, c.temperament, c.tonic)[static_cast<std::size_t>(c.key)], c.hz, hzTolerance)
            << "temperament " << c.temperament << " key " << c.key;

    // Meantone's major third C4 -> E4 is pure.
    const auto meantone = table(415.0, 1, 0);
    EXPECT_NEAR(meantone[64] / meantone[60], 1.25, 1e-7);
    // Octaves stay pure in every temperament.
    for (int key = 12; key < 128; ++key) EXPECT_NEAR(meantone[static_cast<std::size_t>(key)] / meantone[static_cast<std::size_t>(key - 12)], 2.0, 1e-12);
}

TEST(Tuning, DeviationsRelativeToAAndTheWolfMovingWithTheTonic) {
    struct Case {
        int tonic, pitchClass;
        double cents;
    };
    const Case meantone[] = {
        {0, 0, +10.2648}, {0, 8, -17.1080},   // C and G# on C
        {0, 3, +20.5296}, {0, 10, +17.1080},  // Eb and Bb on C
        {2, 3, -20.5296}, {2, 10, -23.9512},  // Eb and Bb on D: the chain now runs F .. A#
    };
    for (const Case& c : meantone)
        EXPECT_NEAR(centsRelativeToA(1, c.tonic, c.pitchClass), c.cents, centTolerance)
            << "tonic " << c.tonic << " class " << c.pitchClass;

    // The table plays those deviations.
    const auto onD = table(415.0, 1, 2);
    const auto equal = table(415.0, 0, 0);
    EXPECT_NEAR(1200.0 * std::log2(onD[63] / equal[63]), -20.5296, centTolerance);
    EXPECT_NEAR(1200.0 * std::log2(onD[70] / equal[70]), -23.9512, centTolerance);

    // The tonic itself is never moved by its own temperament; every deviation stays within half an octave.
    for (int temperament = 0; temperament <= temperaments::tuningFileIndex + 1; ++temperament)
        for (int pc = 0; pc < 12; ++pc) {
            EXPECT_LE(std::abs(temperamentCents(temperament, pc)), 600.0);
            if (pc == 0) {
                EXPECT_EQ(temperamentCents(temperament, pc), 0.0);
            }
        }
}

TEST(Tuning, EqualTemperamentAndUnknownTemperamentsArePureEqual) {
    for (double pitch : {392.0, 415.0, 440.0, 466.0})
        for (int tonic : {0, 5, 11}) {
            const auto zero = table(pitch, 0, tonic);
            const auto seven = table(pitch, 99, tonic);  // unknown index: a 700-cent fifth
            for (int key = 0; key < 128; ++key) {
                const double expected = pitch * std::exp2((key - 69) / 12.0);
                EXPECT_NEAR(zero[static_cast<std::size_t>(key)], expected, expected * 1e-13);
                EXPECT_NEAR(seven[static_cast<std::size_t>(key)], zero[static_cast<std::size_t>(key)], expected * 1e-13);
            }
        }
    EXPECT_EQ(temperamentFifthCents(0), 700.0);
    EXPECT_EQ(temperamentFifthCents(-1), 700.0);
}

TEST(Tuning, KeysOutsideTheTableSoundAt440) {
    Tuning tuning;
    EXPECT_NEAR(tuning.keyFrequency(60), 261.6256, hzTolerance);  // the start: 440 Hz equal temperament
    tuning.refresh(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(tuning.keyFrequency(-1), 440.0);
    EXPECT_EQ(tuning.keyFrequency(128), 440.0);
    EXPECT_EQ(tuning.keyFrequency(69), 415.0);
    EXPECT_NEAR(tuning.keyFrequency(0), 415.0 * std::exp2(-69.0 / 12.0 + (10.2648 + 0.0) / 1200.0), 1e-5);  // a C
}

TEST(Tuning, RefreshesOnlyWhenAValueChanges) {
    Tuning tuning;
    EXPECT_TRUE(tuning.refresh(1.0f, 1.0f, 0.0f));  // stale at the start
    EXPECT_FALSE(tuning.refresh(1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(tuning.refresh(1.2f, 0.9f, 0.4f));  // rounds to the same choices
    EXPECT_TRUE(tuning.refresh(1.5f, 1.0f, 0.0f));   // halves away from zero: 440 Hz
    EXPECT_EQ(tuning.keyFrequency(69), 440.0);
    EXPECT_TRUE(tuning.refresh(9.0f, 1.0f, 0.0f));  // clamped to the last standard
    EXPECT_EQ(tuning.keyFrequency(69), 442.0);
    EXPECT_FALSE(tuning.refresh(6.0f, 1.0f, 0.0f));
    EXPECT_TRUE(tuning.refresh(3.0f, 1.0f, 0.0f));
    EXPECT_EQ(tuning.keyFrequency(69), 466.0);
    EXPECT_TRUE(tuning.refresh(3.0f, 2.0f, 0.0f));   // temperament
    EXPECT_TRUE(tuning.refresh(3.0f, 2.0f, -0.5f));  // tonic -1: halves away from zero
    EXPECT_FALSE(tuning.refresh(3.0f, 2.0f, -1.0f));

    // A negative tonic is the same pitch class as its octave equivalent.
    const auto minusOne = tuning.table();
    EXPECT_TRUE(tuning.refresh(3.0f, 2.0f, 11.0f));
    EXPECT_EQ(tuning.table(), minusOne);

    tuning.markStale();  // after prepareToPlay
    EXPECT_TRUE(tuning.refresh(3.0f, 2.0f, 11.0f));
    EXPECT_FALSE(tuning.refresh(3.0f, 2.0f, 11.0f));

    // A pitch that is not a number never equals the last one, so it always recomputes.
    EXPECT_TRUE(tuning.refreshResolved(std::nan(""), 2, 11));
    EXPECT_TRUE(tuning.refreshResolved(std::nan(""), 2, 11));
    EXPECT_TRUE(tuning.refreshResolved(415.0, 2, 11));
    EXPECT_FALSE(tuning.refreshResolved(415.0, 2, 11));
    // A raw choice that is not a number is taken as index 0 instead of crashing.
    EXPECT_EQ(roundChoiceIndex(std::nanf("")), 0);
    EXPECT_EQ(roundChoiceIndex(2.5f), 3);
    EXPECT_EQ(roundChoiceIndex(-2.5f), -3);
    EXPECT_EQ(roundChoiceIndex(1e30f), 1000000);
}
