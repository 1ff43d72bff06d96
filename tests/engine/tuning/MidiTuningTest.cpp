// MIDI tuning messages on the tuning table: single-note changes (real-time and with a
// bank), scale/octave tunings in both forms, what they override and what clears them,
// the fine tuning on top, and damaged messages, which change nothing.

#include "RenderedPitch.h"
#include "tuning/MidiTuning.h"
#include "tuning/Temperaments.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool send(Tuning& t, const Bytes& m) { return t.applyMidiTuning(m.data(), static_cast<int>(m.size())); }

double centsBetween(double a, double b) { return 1200.0 * std::log2(a / b); }

Tuning meantoneAt415() {
    Tuning t;
    t.refresh(1.0f, 1.0f, 0.0f, 0.0f);
    return t;
}

// A scale/octave message in the 1-byte form with the given cents per class (C first).
Bytes octave1(const int (&c)[12], std::uint8_t universal = 0x7f) {
    Bytes m{0xf0, universal, 0x7f, 0x08, 0x08, 0x03, 0x7f, 0x7f};
    for (int v : c) m.push_back(static_cast<std::uint8_t>(v + 64));
    m.push_back(0xf7);
    return m;
}

}  // namespace

TEST(MidiTuning, SingleNoteChangesGiveAbsolutePitches) {
    const struct {
        Bytes message;
        int key;
        double hz;
    } cases[] = {
        // Real time: key 60 to semitone 61 + 0 (C#4 at A = 440), program 0, device 7F.
        {{0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 61, 0x00, 0x00, 0xf7}, 60, 440.0 * std::exp2(-8.0 / 12.0)},
        // Half a semitone (2000h of 4000h) above 69: 50 cents above 440 Hz; device 10h.
        {{0xf0, 0x7f, 0x10, 0x08, 0x02, 0x05, 0x01, 64, 69, 0x40, 0x00, 0xf7}, 64, 440.0 * std::exp2(0.5 / 12.0)},
        // With a bank (non-real-time), two keys, no closing F7.
        {{0xf0, 0x7e, 0x00, 0x08, 0x07, 0x01, 0x02, 0x02, 70, 69, 0, 0, 71, 0x45, 0x7f, 0x7f}, 70, 440.0},
        {{0xf0, 0x7e, 0x00, 0x08, 0x07, 0x01, 0x02, 0x02, 70, 69, 0, 0, 71, 0x45, 0x7f, 0x7f}, 71,
         440.0 * std::exp2((0x45 + 16383.0 / 16384.0 - 69.0) / 12.0)},
    };
    for (const auto& c : cases) {
        Tuning t = meantoneAt415();
        const double before = t.keyFrequency(c.key - 2);
        EXPECT_TRUE(send(t, c.message));
        EXPECT_NEAR(t.keyFrequency(c.key), c.hz, c.hz * 1e-12) << c.key;
        EXPECT_EQ(t.keyFrequency(c.key - 2), before);  // other keys stay
    }

    // 7F 7F 7F leaves a key as it is.
    Tuning t = meantoneAt415();
    const double kept = t.keyFrequency(62);
    EXPECT_TRUE(send(t, {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 62, 0x7f, 0x7f, 0x7f, 0xf7}));
    EXPECT_EQ(t.keyFrequency(62), kept);
}

TEST(MidiTuning, ScaleOctaveTuningsReplaceTheTemperamentInBothForms) {
    const int offsets[12] = {10, -64, 0, 63, -5, 1, 2, 3, 4, 0, -20, 7};
    for (std::uint8_t universal : {0x7e, 0x7f}) {
        Tuning t = meantoneAt415();
        ASSERT_TRUE(send(t, octave1(offsets, universal)));
        for (int key : {60, 61, 63, 69, 70, 83})
            EXPECT_NEAR(t.keyFrequency(key), 415.0 * std::exp2((key - 69) / 12.0 + offsets[key % 12] / 1200.0), 1e-9)
                << key;
    }
    // Two bytes: 0000h is -100 cents, 2000h is 0, 3FFFh just under +100.
    Bytes m{0xf0, 0x7e, 0x7f, 0x08, 0x09, 0x00, 0x00, 0x01};
    const int values[12] = {0x0000, 0x2000, 0x3fff, 0x2800, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x1000, 0x2000, 0x2000};
    for (int v : values) {
        m.push_back(static_cast<std::uint8_t>(v >> 7));
        m.push_back(static_cast<std::uint8_t>(v & 0x7f));
    }
    m.push_back(0xf7);
    Tuning t = meantoneAt415();
    ASSERT_TRUE(send(t, m));
    const struct {
        int key;
        double cents;
    } expected[] = {{60, -100.0}, {61, 0.0}, {62, 100.0 * 0x1fff / 8192.0}, {63, 25.0}, {69, -50.0}};
    for (const auto& e : expected)
        EXPECT_NEAR(centsBetween(t.keyFrequency(e.key), 415.0 * std::exp2((e.key - 69) / 12.0)), e.cents, 1e-9) << e.key;

    // A single-note change wins over the scale/octave tuning for its key.
    ASSERT_TRUE(send(t, {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 63, 69, 0, 0, 0xf7}));
    EXPECT_NEAR(t.keyFrequency(63), 440.0, 1e-9);
    EXPECT_NEAR(centsBetween(t.keyFrequency(60), 415.0 * std::exp2(-9.0 / 12.0)), -100.0, 1e-9);
}

TEST(MidiTuning, TheFineTuningAppliesOnTopAndANewTemperamentOrFileClearsTheRetuning) {
    Tuning t;
    t.refresh(1.0f, 1.0f, 0.0f, 3.5f);
    const Bytes toA440{0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 69, 0, 0, 0xf7};
    ASSERT_TRUE(send(t, toA440));
    EXPECT_NEAR(t.keyFrequency(60), 440.0 * std::exp2(3.5 / 1200.0), 1e-9);

    // Pitch, tonic and fine tuning keep it...
    t.refresh(2.0f, 1.0f, 3.0f, 0.0f);
    EXPECT_NEAR(t.keyFrequency(60), 440.0, 1e-9);
    // ...a new temperament clears it.
    t.refresh(2.0f, 7.0f, 3.0f, 0.0f);
    Tuning plain;
    plain.refresh(2.0f, 7.0f, 3.0f, 0.0f);
    EXPECT_EQ(t.table(), plain.table());

    // So does a new tuning file, even with the temperament unchanged.
    ASSERT_TRUE(send(t, toA440));
    t.setTuningFile(cbx::TuningFileTable{});
    t.refresh(2.0f, 7.0f, 3.0f, 0.0f);
    EXPECT_EQ(t.table(), plain.table());
}

TEST(MidiTuning, DamagedOrForeignMessagesChangeNothing) {
    const Bytes bad[] = {
        {},
        {0xf0},
        {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x02, 60, 61, 0, 0, 0xf7},             // says two entries, has one
        {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 61, 0, 0, 0, 0xf7},          // a byte too many
        {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x81, 0, 0, 0xf7},           // a status byte inside
        {0xf0, 0x7e, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 61, 0, 0, 0xf7},             // 08 02 is real-time only
        {0xf0, 0x7f, 0x7f, 0x08, 0x07, 0x00, 0x00, 0x01, 60, 61, 0, 0, 0xf7},       // 08 07 is non-real-time only
        {0xf0, 0x7f, 0x7f, 0x08, 0x08, 0x03, 0x7f, 0x7f, 64, 64, 64, 0xf7},         // a short scale/octave
        {0xf0, 0x7f, 0x7f, 0x04, 0x01, 0x00, 0x7f, 0xf7},                           // master volume
        {0xf0, 0x43, 0x10, 0x08, 0x02, 0x00, 0x01, 60, 61, 0, 0, 0xf7},             // a maker's message
        {0x90, 60, 100},
    };
    for (const auto& m : bad) {
        Tuning t = meantoneAt415();
        const auto before = t.table();
        EXPECT_FALSE(send(t, m));
        EXPECT_FALSE(cbx::MidiTuning::isTuningMessage(m.data(), static_cast<int>(m.size())));
        EXPECT_EQ(t.table(), before);
    }
}

TEST(MidiTuning, ARetunedStringSoundsAtItsNewPitch) {
    // Key 64 retuned to a pure 7:4 above A3 (220 Hz), measured from audio.
    Tuning t = meantoneAt415();
    const double target = 220.0 * 7.0 / 4.0;
    const double semitones = 57.0 + 12.0 * std::log2(7.0 / 4.0);
    const int whole = static_cast<int>(semitones);
    const int fraction = static_cast<int>(std::lround((semitones - whole) * 16384.0));
    ASSERT_TRUE(send(t, {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 64, static_cast<std::uint8_t>(whole),
                         static_cast<std::uint8_t>(fraction >> 7), static_cast<std::uint8_t>(fraction & 0x7f), 0xf7}));
    const double measured = rendered::pitchHz(t, 64, target, 60.0);
    EXPECT_NEAR(centsBetween(measured, target), 0.0, 0.01);  // the message's resolution is 0.006 cents
}
