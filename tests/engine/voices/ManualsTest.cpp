// The manuals in front of the strings: which registers a key reaches from which channel,
// each string plucked once however many keys reach it, damped only when none holds it,
// and switches that change nothing under held keys; where each key's lever reaches.

#include "EngineTestData.h"
#include "voices/KeyLayout.h"
#include "voices/Manuals.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Strings = Manuals::Strings;

// Strings for keys 20..100 of one choir, each its own data.
Strings strungChoir(double factor) {
    Strings strings(128);
    for (int key = 20; key <= 100; ++key)
        strings[static_cast<std::size_t>(key)] =
            testdata::makeString(factor * 440.0 * std::pow(2.0, (key - 69) / 12.0), {.partialsPerPolarisation = 4});
    return strings;
}

// A French double: 8' I and 4' on the lower manual, 8' II on the upper.
struct Double {
    std::array<Strings, 3> choirs{strungChoir(1.0), strungChoir(1.001), strungChoir(2.0)};
    std::vector<Manuals::Register> registers{{0, cbx::lowerManual, true, &choirs[0]},
                                             {1, cbx::upperManual, true, &choirs[1]},
                                             {2, cbx::lowerManual, true, &choirs[2]}};
    VoiceEngine engine;
    Manuals manuals;
    Manuals::Settings settings;

    Double() { engine.prepare(48000.0); }
    void on(int channel, int key) {
        manuals.noteOn(channel, key, settings, registers, engine, [](int) { return true; });
    }
    void off(int channel, int key) { manuals.noteOff(channel, key, settings, engine); }
    // Choirs with a string held at `string` (bit c for choir c).
    int held(int string) const {
        int choirs = 0;
        for (int i = 0; i < VoiceEngine::numVoices; ++i) {
            const StringVoice& v = engine.voice(i);
            if (v.active && v.keyHeld && v.key == string) choirs |= 1 << (i / VoiceEngine::voicesPerChoir);
        }
        return choirs;
    }
    // Choirs whose string at `string` is sounding undamped or damped.
    int sounding(int string) const {
        int choirs = 0;
        for (int i = 0; i < VoiceEngine::numVoices; ++i) {
            const StringVoice& v = engine.voice(i);
            if (v.active && v.key == string) choirs |= 1 << (i / VoiceEngine::voicesPerChoir);
        }
        return choirs;
    }
};

}  // namespace

TEST(Manuals, AKeyPlaysTheRegistersItsManualReaches) {
    struct Case {
        int upperChannel;
        bool coupler, keyswitches;
        int keyswitch;  // pressed first (0: none)
        int channel, choirs;
    };
    const Case cases[] = {
        {0, false, false, 0, 1, 0b111},   // one keyboard: every register that is on
        {0, true, false, 0, 7, 0b111},    // ... on any channel, coupler or not
        {2, false, false, 0, 2, 0b010},   // the upper manual's channel
        {2, false, false, 0, 1, 0b101},   // every other channel: the lower manual
        {16, false, false, 0, 3, 0b101},
        {2, true, false, 0, 1, 0b111},    // the coupler brings the upper manual's 8' to the lower keys
        {2, true, false, 0, 2, 0b010},    // ... never the other way
        {0, false, true, 0, 1, 0b101},    // keyswitches: the lower manual at first
        {0, false, true, 25, 1, 0b010},   // C#1: the upper manual
        {0, false, true, 24, 1, 0b101},   // C1: the lower again
        {0, true, true, 24, 1, 0b111},
        {2, false, true, 25, 1, 0b101},   // with an upper channel the keyswitches are ordinary keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "upper channel " << c.upperChannel << ", coupler " << c.coupler
                                        << ", keyswitches " << c.keyswitches << ", switch " << c.keyswitch
                                        << ", channel " << c.channel);
        Double d;
        d.settings = {c.upperChannel, c.coupler, c.keyswitches, 0, 0};
        if (c.keyswitch != 0) {
            d.on(1, 25);  // whatever was chosen before
            d.on(1, c.keyswitch);
            d.off(1, c.keyswitch);
        }
        const bool switchesSound = c.keyswitches && c.upperChannel != 0;
        EXPECT_EQ(d.sounding(c.keyswitch) != 0, switchesSound && c.keyswitch != 0);
        d.on(c.channel, 60);
        EXPECT_EQ(d.held(60), c.choirs);
    }
}

TEST(Manuals, AKeyOnBothManualsPlucksEachStringOnceAndLetsGoWithTheLastKey) {
    Double d;
    d.settings = {2, true, false, 0, 0};
    d.on(2, 60);  // the upper 8'
    EXPECT_EQ(d.engine.startCount(), 1u);
    d.on(1, 60);  // the lower manual, coupled: its own 8' and 4', the upper 8' already sounds
    EXPECT_EQ(d.engine.startCount(), 3u);
    EXPECT_EQ(d.held(60), 0b111);

    d.off(2, 60);
    EXPECT_EQ(d.held(60), 0b111) << "the lower key still lifts the upper 8'";
    d.off(1, 60);
    EXPECT_EQ(d.held(60), 0);
    EXPECT_EQ(d.sounding(60), 0b111) << "damped, ringing out";

    // The other order: the lower key first, then the upper key, released lower first.
    d.on(1, 62);
    d.on(2, 62);
    EXPECT_EQ(d.engine.startCount(), 6u);
    d.off(1, 62);
    EXPECT_EQ(d.held(62), 0b010);
    d.off(2, 62);
    EXPECT_EQ(d.held(62), 0);
}

TEST(Manuals, SwitchingRegistersCouplerOrShiftUnderHeldKeysNeitherPlucksNorSilences) {
    Double d;
    d.settings = {2, true, false, 0, 0};
    d.on(1, 60);
    const auto starts = d.engine.startCount();
    d.settings.coupler = false;
    d.settings.shift = 3;
    d.registers[2].on = false;
    d.registers[1].on = false;
    EXPECT_EQ(d.held(60), 0b111);
    d.registers[0].on = false;
    d.registers[2].on = true;
    EXPECT_EQ(d.engine.startCount(), starts);
    d.off(1, 60);  // comes up where it went down, whatever changed
    EXPECT_EQ(d.held(60), 0);
    EXPECT_EQ(d.held(63), 0);
}

TEST(Manuals, ASecondNoteOnPlucksItsOwnStringsAgainButNotAnotherManuals) {
    Double d;
    d.settings = {2, true, false, 0, 0};
    d.on(2, 60);
    d.on(1, 60);
    d.on(1, 60);  // again, without a note-off: 8' I and 4' again, the upper 8' rings on
    EXPECT_EQ(d.engine.startCount(), 5u);
    d.off(1, 60);
    EXPECT_EQ(d.held(60), 0b010);
}

TEST(Manuals, TwoRegistersOnOneChoirPluckItsOneStringOnceWithTheFirstThatIsOn) {
    Double d;
    const Strings lute = strungChoir(1.0);  // the same strings, plucked near the nut
    d.registers = {{0, cbx::lowerManual, true, &d.choirs[0]}, {0, cbx::bothManuals, true, &lute}};
    struct Case {
        bool first, lute;
        const Strings* plucks;
    };
    const Case cases[] = {{true, true, &d.choirs[0]}, {false, true, &lute}, {true, false, &d.choirs[0]}};
    int key = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << c.lute);
        d.registers[0].on = c.first;
        d.registers[1].on = c.lute;
        const auto starts = d.engine.startCount();
        d.on(1, key);
        EXPECT_EQ(d.engine.startCount(), starts + 1);
        EXPECT_EQ(d.held(key), 0b001);
        for (int i = 0; i < VoiceEngine::voicesPerChoir; ++i) {
            if (d.engine.voice(i).active && d.engine.voice(i).key == key) {
                EXPECT_EQ(d.engine.voice(i).data, (*c.plucks)[static_cast<std::size_t>(key)]);
            }
        }
        ++key;
    }
}

TEST(Manuals, TheShiftAndTheBassOctaveMoveTheKeysAgainstTheStrings) {
    Double d;
    struct Case {
        int shift, bassOctave, key, string;  // string -1: silent
    };
    const Case cases[] = {
        {1, keyLayout::chromatic, 60, 61},  {-1, keyLayout::chromatic, 60, 59},
        {12, keyLayout::chromatic, 88, 100}, {-12, keyLayout::chromatic, 32, 20},
        {0, keyLayout::shortOctaveCE, 40, 36}, {0, keyLayout::shortOctaveCE, 38, -1},
        {1, keyLayout::shortOctaveCE, 44, 41}, {0, keyLayout::shortOctaveGB, 37, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << ", bass octave " << c.bassOctave << ", key " << c.key);
        d.settings = {0, false, false, c.shift, c.bassOctave};
        const auto starts = d.engine.startCount();
        d.on(1, c.key);
        if (c.string < 0) {
            EXPECT_EQ(d.engine.startCount(), starts);
            continue;
        }
        EXPECT_EQ(d.held(c.string), 0b111);
        d.settings.shift = 0;  // the key comes up from the strings it went down on
        d.settings.bassOctave = keyLayout::chromatic;
        d.off(1, c.key);
        EXPECT_EQ(d.held(c.string), 0);
    }
}

TEST(KeyLayout, EachKeyReachesTheStringOfItsLayout) {
    using namespace keyLayout;
    struct Case {
        int bassOctave, shift;
        std::vector<std::pair<int, int>> keys;  // key, string (-1: none)
    };
    const Case cases[] = {
        {chromatic, 0, {{0, 0}, {36, 36}, {127, 127}}},
        {chromatic, 5, {{0, 5}, {122, 127}, {123, -1}}},
        {chromatic, -5, {{4, -1}, {5, 0}, {127, 122}}},
        {chromatic, 40, {{0, 12}}},  // the shift stops at an octave
        {shortOctaveCE, 0, {{35, -1}, {36, -1}, {39, -1}, {40, 36}, {41, 41}, {42, 38}, {43, 43}, {44, 40}, {45, 45}, {60, 60}}},
        {shortOctaveGB, 0, {{31, -1}, {34, -1}, {35, 31}, {36, 36}, {37, 33}, {38, 38}, {39, 35}, {40, 40}}},
        {brokenOctaveCE, 0, {{35, -1}, {36, -1}, {37, 42}, {38, -1}, {39, 44}, {40, 36}, {41, 41}, {42, 38}, {43, 43}, {44, 40}, {45, 45}}},
        {shortOctaveCE, -1, {{40, 35}, {42, 37}}},
        {brokenOctaveCE, 2, {{37, 44}, {40, 38}}},
        {7, 0, {{36, 36}}},  // an unknown layout plays chromatic
    };
    for (const Case& c : cases)
        for (const auto& [key, string] : c.keys)
            EXPECT_EQ(stringOf(key, c.shift, c.bassOctave), string)
                << "layout " << c.bassOctave << ", shift " << c.shift << ", key " << key;
}

// Regulation: a register regulated later waits for its sample; the key coming up first
// takes its pluck back, another key on the string never adds a second, and the touch
// widens or narrows the wait and puts the key's knock on its last pluck.
TEST(Manuals, ARegulatedRegisterPlucksAtItsSampleUnlessItsKeyComesUpFirst) {
    Double d;
    d.registers[1].delaySamples = 48.0;  // 8' II 1 ms after the key, 4' 2 ms
    d.registers[2].delaySamples = 96.0;
    const auto strike = [&d](int channel, int key, std::int64_t time, int velocity = 64) {
        d.manuals.noteOn(channel, key, {time, velocity}, d.settings, d.registers, d.engine, [](int) { return true; });
    };
    const auto playUntil = [&d](std::int64_t now) { d.manuals.playDuePlucks(now, d.registers, d.engine); };

    strike(1, 60, 1000);
    EXPECT_EQ(d.held(60), 0b001);
    EXPECT_EQ(d.manuals.pendingPluckCount(), 2);
    EXPECT_EQ(d.manuals.nextPluckTime(), 1048);
    playUntil(1047);
    EXPECT_EQ(d.held(60), 0b001);
    playUntil(1048);
    EXPECT_EQ(d.held(60), 0b011);
    EXPECT_EQ(d.manuals.nextPluckTime(), 1096);
    d.off(1, 60);  // before the 4' jack got there
    EXPECT_EQ(d.manuals.pendingPluckCount(), 0);
    playUntil(5000);
    EXPECT_EQ(d.sounding(60), 0b011);

    // Both manuals, coupled: the upper key finds the 8' II already on its way and adds
    // nothing; the lower key comes up, and the 8' II, still held by the upper key, plucks.
    d.settings.upperChannel = 2;
    d.settings.coupler = true;
    const std::uint64_t before = d.engine.startCount();
    strike(1, 62, 6000);
    strike(2, 62, 6010);
    EXPECT_EQ(d.manuals.pendingPluckCount(), 2);
    d.off(1, 62);
    EXPECT_EQ(d.manuals.pendingPluckCount(), 1);
    playUntil(7000);
    EXPECT_EQ(d.held(62), 0b010);
    EXPECT_EQ(d.engine.startCount() - before, 2u);

    // Touch: a slow key spreads the plucks (48 x 64/20 = 153.6 samples), a fast one narrows
    // them (48 x 64/127 = 24.2); the fast key's knock lands with its last pluck only.
    d.settings = {};
    d.settings.touch = 1.0;
    strike(1, 64, 10000, 20);
    EXPECT_EQ(d.manuals.nextPluckTime(), 10154);
    strike(1, 65, 20000, 127);
    EXPECT_EQ(d.manuals.nextPluckTime(), 10154);
    playUntil(10154);
    EXPECT_EQ(d.manuals.nextPluckTime(), 10307);  // its 4': 96 x 3.2
    playUntil(10307);
    EXPECT_EQ(d.manuals.nextPluckTime(), 20024);
    playUntil(20047);  // the 4' of key 65 (96 x 0.504 = 48.4 samples) is not due yet
    for (int i = 0; i < VoiceEngine::numVoices; ++i) {
        if (d.engine.voice(i).active && d.engine.voice(i).key == 65) {
            EXPECT_FALSE(d.engine.voice(i).release.pulsing()) << "choir " << i / VoiceEngine::voicesPerChoir;
        }
    }
    playUntil(20048);
    int knocking = 0;
    for (int i = 0; i < VoiceEngine::numVoices; ++i)
        if (d.engine.voice(i).active && d.engine.voice(i).key == 65 && d.engine.voice(i).release.pulsing())
            knocking |= 1 << (i / VoiceEngine::voicesPerChoir);
    EXPECT_EQ(knocking, 0b100);

    strike(1, 67, 30000);
    d.manuals.releaseAll();  // all notes off
    EXPECT_EQ(d.manuals.pendingPluckCount(), 0);
    EXPECT_EQ(d.manuals.nextPluckTime(), PendingPlucks::never);
}
