// Voice management and the engine's rules: voice choice, retrigger, fade, damper,
// sustain, the pluck noise, board ring-out, the coupling switch, retuning, the safety
// check and bad input.

#include "EngineTestData.h"
#include "tuning/Tuning.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using testdata::makeBank;
using testdata::makeSinglePartial;
using testdata::makeString;

constexpr double pi = 3.14159265358979323846;

std::unique_ptr<VoiceEngine> makeEngine(double fs = 48000.0) {
    auto e = std::make_unique<VoiceEngine>();
    e->prepare(fs);
    return e;
}

// Renders n samples (mono) in one call and returns them.
std::vector<float> render(VoiceEngine& e, int n, float gain = 1.0f) {
    std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
    float* ch[1] = {out.data()};
    e.render(ch, 1, n, gain);
    return out;
}

// Renders `seconds` in blocks of 512.
void run(VoiceEngine& e, double seconds) {
    const int total = static_cast<int>(seconds * e.getSampleRate());
    for (int done = 0; done < total; done += 512) render(e, std::min(512, total - done));
}

int voiceOfKey(const VoiceEngine& e) {
    for (int i = 0; i < VoiceEngine::numVoices; ++i)
        if (e.voice(i).active) return i;
    return -1;
}

int activeVoices(const VoiceEngine& e) {
    int n = 0;
    for (int i = 0; i < VoiceEngine::numVoices; ++i) n += e.voice(i).active ? 1 : 0;
    return n;
}

double peak(const std::vector<float>& x) {
    double p = 0.0;
    for (float v : x) p = std::max(p, std::abs(double(v)));
    return p;
}

//==============================================================================
TEST(VoiceChoice, SeventeenthKeyTakesTheOldestDampingVoiceElseTheOldest) {
    auto data = makeString(220.0, {.partialsPerPolarisation = 8});
    {
        auto e = makeEngine();
        for (int k = 40; k < 56; ++k) e->noteOn(k, data);  // voice i plays key 40 + i
        for (int i = 0; i < 16; ++i) ASSERT_EQ(e->voice(i).key, 40 + i);
        e->noteOn(60, data);  // nothing damping: the oldest
        EXPECT_EQ(e->voice(0).key, 60);
        EXPECT_EQ(e->voice(0).startNumber, 17u);
    }
    {
        auto e = makeEngine();
        for (int k = 40; k < 56; ++k) e->noteOn(k, data);
        e->noteOff(47);  // voice 7 damps first ...
        e->noteOff(43);  // ... but voice 3 started earlier
        e->noteOn(60, data);
        EXPECT_EQ(e->voice(3).key, 60);
        EXPECT_EQ(e->voice(0).key, 40);  // the oldest, not damping, keeps sounding
        EXPECT_EQ(e->voice(7).key, 47);
    }
}

TEST(VoiceChoice, AVoiceOnlyRingingOutOnTheBoardIsPreferredButAnIdleOneComesFirst) {
    auto e = makeEngine();
    e->setBoardBank(makeBank());
    render(*e, 1);  // adopt the board
    auto longString = makeString(110.0, {.partialsPerPolarisation = 8});
    auto shortString = std::make_shared<cbx::VoiceData>(*longString);
    shortString->longestT60 = 0.05;  // lives 1.05 s, then rings out on the board

    e->noteOn(30, shortString);  // voice 0
    e->noteOn(31, shortString);  // voice 1
    run(*e, 0.5);
    for (int k = 32; k < 46; ++k) e->noteOn(k, longString);  // voices 2 .. 15
    run(*e, 0.7);
    ASSERT_FALSE(e->voice(0).active);
    ASSERT_TRUE(e->voice(0).boardRinging);
    ASSERT_FALSE(e->voice(1).active);
    ASSERT_TRUE(e->voice(1).boardRinging);
    ASSERT_EQ(activeVoices(*e), 14);

    e->noteOff(40);  // a damping voice is not chosen while a ringing-out one exists
    e->noteOn(60, longString);
    EXPECT_EQ(e->voice(0).key, 60);  // ringing out, and older than voice 1
    EXPECT_TRUE(e->voice(0).active);
    EXPECT_EQ(e->voice(0).boardIm, (std::array<double, 96>{}));  // a new string: its share starts clean
    EXPECT_NE(e->voice(1).boardIm, (std::array<double, 96>{}));

    // A fully idle voice comes before a ringing-out one.
    auto f = makeEngine();
    f->setBoardBank(makeBank());
    render(*f, 1);
    f->noteOn(30, shortString);
    f->noteOn(31, longString);
    run(*f, 1.2);
    ASSERT_TRUE(f->voice(0).boardRinging);
    ASSERT_FALSE(f->voice(0).active);
    f->noteOn(32, longString);
    EXPECT_EQ(f->voice(2).key, 32);
    EXPECT_TRUE(f->voice(2).active);
}

TEST(VoiceChoice, RetriggerRestartsTheSameVoiceKeepingItsBoardShareAndLiftingTheDamper) {
    auto e = makeEngine();
    e->setBoardBank(makeBank());
    auto data = makeString(98.0);
    e->noteOn(43, data);
    e->noteOn(50, data);
    run(*e, 0.2);
    e->noteOff(43);
    run(*e, 0.02);
    const StringVoice& v = e->voice(0);
    ASSERT_TRUE(v.damping);
    ASSERT_TRUE(v.active);
    const auto shareRe = v.boardRe;
    const auto shareIm = v.boardIm;
    ASSERT_NE(shareIm[0], 0.0);

    e->noteOn(43, data);
    EXPECT_EQ(e->voice(0).key, 43);
    EXPECT_EQ(e->voice(0).startNumber, 3u);
    EXPECT_FALSE(e->voice(0).damping);
    EXPECT_TRUE(e->voice(0).keyHeld);
    EXPECT_EQ(e->voice(0).boardRe, shareRe);
    EXPECT_EQ(e->voice(0).boardIm, shareIm);
    EXPECT_TRUE(e->voice(0).boardRinging);
    EXPECT_FALSE(e->voice(2).active);  // no other voice was taken
    // The restarted string begins again from its pluck.
    EXPECT_EQ(e->voice(0).state(0), std::complex<double>(0.0, data->partials[0].amplitude));
}

//==============================================================================
TEST(Fade, FirstSampleSilentAndFullAfterFourMilliseconds) {
    for (double fs : {48000.0, 44100.0}) {
        auto e = makeEngine(fs);
        const double f = 50.0, t60 = 100.0, amplitude = 1e-3;
        auto data = makeSinglePartial(f, t60, amplitude);
        e->noteOn(60, data);
        const int fadeLength = static_cast<int>(0.004 * fs);
        EXPECT_EQ(e->voice(0).fadeLength, fadeLength);
        if (fs == 48000.0) {
            EXPECT_EQ(fadeLength, 192);
        }
        const auto out = render(*e, 400);
        EXPECT_EQ(out[0], 0.0f);
        // One directly radiating partial: out = fade x A r^j cos(theta j).
        const double r = std::exp(-std::log(1000.0) / t60 / fs);
        const double theta = 2.0 * pi * f / fs;
        for (int j = 0; j < 400; ++j) {
            const double undamped = amplitude * std::pow(r, j) * std::cos(theta * j);
            const int count = fadeLength - j;
            const double d = count < 1 ? 1.0 : 0.5 - 0.5 * std::cos(pi * (1.0 - double(count) / fadeLength));
            EXPECT_NEAR(out[static_cast<std::size_t>(j)], d * undamped, 1e-7 * amplitude) << "sample " << j;
        }
    }
}

//==============================================================================
TEST(Damper, ReleaseFiguresAt48kHz) {
    struct Case {
        float ms;
        double samples;
        std::int64_t life;
    };
    for (const Case c : {Case{80.0f, 3840.0, 4992}, Case{15.0f, 720.0, 936}}) {
        auto e = makeEngine();
        e->damperMs = c.ms;
        auto data = makeString(220.0);
        e->noteOn(57, data);
        render(*e, 100);
        e->noteOff(57);
        const StringVoice& v = e->voice(0);
        EXPECT_TRUE(v.damping);
        EXPECT_FALSE(v.keyHeld);
        EXPECT_NEAR(v.damperFactor, std::exp(-std::log(1000.0) / c.samples), 1e-15);
        EXPECT_LE(v.samplesLeft, c.life);
        EXPECT_GE(v.samplesLeft, c.life - 1);
        if (c.ms == 80.0f) {
            EXPECT_NEAR(v.damperFactor, 0.9982027, 5e-8);
        }

        // The next render damps every pole by the factor.
        render(*e, 1);
        const double r0 = std::exp(-data->partials[0].decayRate / 48000.0);
        EXPECT_NEAR(std::abs(v.pole(0)), r0 * v.damperFactor, 1e-12);

        // A later change of the damper time leaves a string already damping alone.
        const double before = v.damperFactor;
        e->damperMs = 500.0f;
        render(*e, 10);
        e->noteOff(57);
        EXPECT_EQ(v.damperFactor, before);

        // The string stops within its remaining life.
        run(*e, (c.life + 512) / 48000.0);
        EXPECT_FALSE(v.active);
    }
}

TEST(Damper, SustainPedalHoldsReleasedStringsUntilLifted) {
    auto e = makeEngine();
    auto data = makeString(220.0);
    e->setSustain(true);
    e->noteOn(57, data);
    e->noteOn(60, data);
    render(*e, 64);
    e->noteOff(57);
    EXPECT_FALSE(e->voice(0).keyHeld);
    EXPECT_FALSE(e->voice(0).damping);
    EXPECT_TRUE(e->voice(0).active);
    e->setSustain(false);
    EXPECT_TRUE(e->voice(0).damping);
    EXPECT_FALSE(e->voice(1).damping);  // its key is still down

    // Pressing the pedal does not undo a damping already begun.
    e->noteOff(60);
    ASSERT_TRUE(e->voice(1).damping);
    e->setSustain(true);
    EXPECT_TRUE(e->voice(1).damping);
    EXPECT_TRUE(e->isSustainDown());
}

//==============================================================================
TEST(PluckNoise, EnvelopePeaksAtOneAfterTStarAndStopsAfterAbout138Seconds) {
    auto e = makeEngine();
    auto data = makeSinglePartial(200.0, 2.0, 0.0);
    data->noiseGain = 0.01;  // decay 10/s and attack 0.003 s, as the analysis sets them
    e->noteOn(60, data);
    const PluckNoise& n = e->voice(0).noise;
    EXPECT_NEAR(n.envNorm, 1.14902, 5e-6);

    // Step a copy of the envelope to find its peak.
    double slow = n.envSlow, fast = n.envFast, best = 0.0;
    int bestAt = 0;
    for (int j = 0; j < 4800; ++j) {
        const double env = n.envNorm * (slow - fast);
        if (env > best) best = env, bestAt = j;
        slow *= n.envSlowStep;
        fast *= n.envFastStep;
    }
    EXPECT_NEAR(bestAt / 48000.0, 0.010845, 1.5 / 48000.0);
    EXPECT_NEAR(best, 1.0, 1e-6);  // the discrete peak lies within a sample of the true one

    // The burst stops once the slow exponential has fallen to 1e-6: ln(1e6) / 10 s.
    int stoppedAt = -1;
    for (int block = 0; block < 48000 * 2 / 48; ++block) {
        render(*e, 48);
        if (!e->voice(0).noise.sounding()) {
            stoppedAt = (block + 1) * 48;
            break;
        }
    }
    EXPECT_NEAR(stoppedAt / 48000.0, std::log(1e6) / 10.0, 0.002);
    EXPECT_NEAR(stoppedAt / 48000.0, 1.38, 0.005);
    const auto after = render(*e, 256);
    EXPECT_EQ(peak(after), 0.0);  // its only partial is silent
}

//==============================================================================
TEST(Board, AllNotesOffSilencesStringsButTheBoardRingsOut) {
    auto e = makeEngine();
    e->setBoardBank(makeBank());
    auto data = makeString(98.0, {.noiseGain = 0.0});
    e->noteOn(43, data);
    run(*e, 0.3);
    e->allNotesOff();
    EXPECT_FALSE(e->voice(0).active);
    EXPECT_TRUE(e->voice(0).boardRinging);
    EXPECT_EQ(e->voice(0).data, nullptr);
    const auto tail = render(*e, 2048);
    EXPECT_GT(peak(tail), 1e-6);  // the board still sounds
    EXPECT_TRUE(e->voice(0).boardRinging);

    // ... until its share's energy falls to 1e-24, after which nothing is added at all.
    for (int i = 0; i < 4000 && e->voice(0).boardRinging; ++i) render(*e, 512);
    EXPECT_FALSE(e->voice(0).boardRinging);
    EXPECT_EQ(e->voice(0).boardRe, (std::array<double, 96>{}));
    const auto silence = render(*e, 512);
    EXPECT_EQ(peak(silence), 0.0);
}

TEST(Board, CouplingSwitchRepolesAtTheUncoupledFrequencyAndTheBoardStillSpeaks) {
    auto e = makeEngine();
    auto bank = makeBank();
    e->setBoardBank(bank);
    auto data = makeString(73.4, {.noiseGain = 0.0});
    e->noteOn(38, data);
    render(*e, 256);
    const StringVoice& v = e->voice(0);
    const double fs = 48000.0;

    // A low partial works through the board, with its coupled frequency and decay.
    ASSERT_LT(data->partials[0].frequencyHz, bank->topFrequencyHz);
    ASSERT_GT(data->partials[30].frequencyHz, bank->topFrequencyHz);
    const auto coupledPole = v.pole(0);
    const double omega = 2.0 * pi * data->partials[0].frequencyHz / fs;
    EXPECT_NEAR(std::abs(coupledPole), std::exp(-data->partials[0].coupledDecayRate / fs), 1e-12);
    EXPECT_NE(std::arg(coupledPole), omega);  // pulled by the board
    EXPECT_NEAR(std::arg(coupledPole), omega, 0.05 * omega);

    e->coupling = false;
    render(*e, 256);
    for (int i : {0, 1, 30}) {
        const auto& s = data->partials[static_cast<std::size_t>(i)];
        const auto expected = std::polar(std::exp(-s.decayRate / fs), 2.0 * pi * s.frequencyHz / fs);
        EXPECT_NEAR(v.pole(i).real(), expected.real(), 1e-13) << i;
        EXPECT_NEAR(v.pole(i).imag(), expected.imag(), 1e-13) << i;
    }
    e->coupling = true;
    render(*e, 1);
    EXPECT_EQ(v.pole(0), coupledPole);

    // With coupling off the low partials still drive the board and are heard only through
    // it: a board that does not radiate leaves a string of coupled partials silent.
    auto mute = std::make_shared<cbx::BoardBank>(*bank);
    mute->radiation.fill(0.0);
    auto low = makeString(73.4, {.partialsPerPolarisation = 12, .noiseGain = 0.0});
    ASSERT_LT(low->partials.back().frequencyHz, bank->topFrequencyHz);
    auto f = makeEngine();
    f->coupling = false;
    f->setBoardBank(mute);
    f->noteOn(38, low);
    const auto quiet = render(*f, 4096);
    EXPECT_EQ(peak(quiet), 0.0);
    EXPECT_GT(std::abs(f->voice(0).boardIm[0]) + std::abs(f->voice(0).boardIm[1]), 0.0);
    f->setBoardBank(bank);
    f->noteOn(38, low);  // retrigger on the radiating board
    EXPECT_GT(peak(render(*f, 4096)), 1e-6);
}

TEST(Board, MoreThanEightVoicesScaleTheBoardsPushOnEachString) {
    // Nine identical strings: each feels 8/9 of the board's displacement.
    auto data = makeString(98.0, {.partialsPerPolarisation = 6, .noiseGain = 0.0});
    auto e = makeEngine();
    e->setBoardBank(makeBank());
    for (int k = 0; k < 9; ++k) e->noteOn(40 + k, data);
    render(*e, 10);
    const StringVoice& v = e->voice(0);
    const double d = v.bridgeDisplacement;
    ASSERT_NE(d, 0.0);
    const auto before = v.state(0);
    const auto pole = v.pole(0);
    render(*e, 1);
    const double drive = data->partials[0].polarizationWeight * data->partials[0].driveGain;
    const std::complex<double> expected(pole.real() * before.real() - pole.imag() * before.imag() +
                                            d / 48000.0 * (8.0 / 9.0) * drive,
                                        pole.real() * before.imag() + pole.imag() * before.real());
    EXPECT_NEAR(v.state(0).real(), expected.real(), 1e-12 * std::abs(expected));
    EXPECT_NEAR(v.state(0).imag(), expected.imag(), 1e-12 * std::abs(expected));
}

//==============================================================================
TEST(Tuning, PitchChangeRepolesSoundingStringsWithoutRestart) {
    auto e = makeEngine();
    Tuning tuning;
    tuning.refresh(1.0f, 0.0f, 0.0f);  // 415 Hz equal: the design pitch
    e->keyFrequency = [&tuning](int key) { return tuning.keyFrequency(key); };
    auto data = makeString(testdata::keyHz(60));
    e->noteOn(60, data);
    render(*e, 1000);
    const StringVoice& v = e->voice(0);
    const double fs = 48000.0;
    EXPECT_NEAR(std::arg(v.pole(0)), 2.0 * pi * data->partials[0].frequencyHz / fs, 1e-12);

    tuning.refresh(2.0f, 1.0f, 0.0f);  // 440 Hz meantone on C
    const auto state = v.state(0);
    const auto start = v.startNumber;
    const std::int64_t life = v.samplesLeft;
    render(*e, 1);
    const double ratio = tuning.keyFrequency(60) / data->designFrequency;
    EXPECT_NEAR(ratio, 248.2279 * 440.0 / 415.0 / testdata::keyHz(60), 1e-6);
    EXPECT_NEAR(std::arg(v.pole(0)), 2.0 * pi * data->partials[0].frequencyHz / fs * ratio, 1e-12);
    EXPECT_EQ(v.startNumber, start);
    EXPECT_EQ(v.samplesLeft, life - 1);
    // The state went on from where it was, only stepped by the new pole.
    EXPECT_NEAR(std::abs(v.state(0)), std::abs(state) * std::abs(v.pole(0)), 1e-15);

    // A key outside the table sounds at 440 Hz.
    EXPECT_EQ(tuning.keyFrequency(-1), 440.0);
}

TEST(Tuning, PartialsPushedToOrPastNyquistFallSilent) {
    auto e = makeEngine();
    double ratio = 1.0;
    e->keyFrequency = [&ratio](int) { return 1000.0 * ratio; };
    auto data = makeString(1000.0, {.partialsPerPolarisation = 23, .secondPolarisation = false});
    e->noteOn(83, data);
    render(*e, 64);
    const StringVoice& v = e->voice(0);
    EXPECT_NE(v.pole(22), std::complex<double>(0.0, 0.0));  // about 23 kHz: still below 24 kHz
    ratio = 1.5;
    const auto out = render(*e, 4096);
    for (int i = 0; i < v.partialCount(); ++i) {
        const bool above = data->partials[static_cast<std::size_t>(i)].frequencyHz * ratio >= 24000.0;
        EXPECT_EQ(v.pole(i) == std::complex<double>(0.0, 0.0), above) << i;
        if (above) {
            EXPECT_EQ(v.state(i), std::complex<double>(0.0, 0.0));
        }
    }
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
}

//==============================================================================
TEST(Safety, BlowUpStopsEverythingClearsTheBoardAndTheEngineGoesOn) {
    // A wild string blows the engine up within one render call: NaN, a sound far beyond
    // the float range (finite as a double, infinite once converted), and one that
    // overflows only when scaled by the gain.
    struct Case {
        double bad;
        float gain;
    };
    for (const auto [bad, gain] : {Case{1e9, 1.0f}, Case{std::numeric_limits<double>::quiet_NaN(), 1.0f},
                                   Case{1e300, 1.0f}, Case{1e9, 1e35f}}) {
        SCOPED_TRACE(testing::Message() << bad << " x " << gain);
        auto e = makeEngine();
        e->setBoardBank(makeBank());
        auto good = makeString(220.0, {.partialsPerPolarisation = 10});
        auto wild = makeString(98.0, {.partialsPerPolarisation = 10});
        wild->partials[0].amplitude = bad;
        e->noteOn(57, good);
        run(*e, 0.1);
        e->allNotesOff();
        e->noteOn(60, good);  // voice 1: voice 0 is ringing out
        e->noteOn(43, wild);
        const auto stops = e->safetyStopCount();
        const auto blown = render(*e, 512, gain);
        for (float x : blown) ASSERT_TRUE(std::isfinite(x));  // the host's buffer never sees NaN or infinity
        EXPECT_EQ(e->safetyStopCount(), stops + 1);
        for (int i = 0; i < VoiceEngine::numVoices; ++i) {
            EXPECT_FALSE(e->voice(i).active) << i;
            EXPECT_FALSE(e->voice(i).boardRinging) << i;
            EXPECT_EQ(e->voice(i).boardIm, (std::array<double, 96>{})) << i;
        }
        EXPECT_EQ(peak(render(*e, 512)), 0.0);

        // Afterwards the engine plays on as if nothing had happened.
        e->noteOn(57, good);
        run(*e, 0.05);
        const auto out = render(*e, 2048);
        EXPECT_TRUE(e->voice(0).active);
        EXPECT_GT(peak(out), 1e-4);
        EXPECT_LT(peak(out), 10.0);
    }
}

TEST(Safety, EmptyDataIsIgnored) {
    auto e = makeEngine();
    e->noteOn(60, nullptr);
    e->noteOn(61, std::make_shared<cbx::VoiceData>());
    EXPECT_EQ(e->startCount(), 0u);
    EXPECT_EQ(voiceOfKey(*e), -1);
    EXPECT_EQ(peak(render(*e, 256)), 0.0);
}

TEST(Lifecycle, PrepareStopsEverythingAndAdoptsTheBoardAgainAtTheNewRate) {
    auto e = makeEngine();
    auto bank = makeBank();
    e->setBoardBank(bank);
    e->noteOn(43, makeString(98.0));
    run(*e, 0.2);
    e->noteOff(43);
    e->prepare(44100.0);
    EXPECT_EQ(e->getSampleRate(), 44100.0);
    EXPECT_EQ(activeVoices(*e), 0);
    EXPECT_FALSE(e->voice(0).boardRinging);
    EXPECT_EQ(e->currentBoard(), nullptr);
    EXPECT_EQ(peak(render(*e, 256)), 0.0);
    EXPECT_EQ(e->currentBoard(), bank.get());  // adopted again by that render

    e->noteOn(43, makeString(98.0));
    EXPECT_EQ(e->voice(0).fadeLength, 176);
    EXPECT_GT(peak(render(*e, 2048)), 1e-4);

    // An impossible rate is refused; the engine keeps its rate.
    e->prepare(0.0);
    e->prepare(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(e->getSampleRate(), 44100.0);
}

TEST(Lifecycle, WithoutAKeyFrequencyStringsSoundAtDesignPitchAndLiveTheirT60PlusOneSecond) {
    auto e = makeEngine();
    auto data = makeSinglePartial(300.0, 0.5);
    e->noteOn(62, data);
    EXPECT_EQ(e->voice(0).samplesLeft, 72000);  // (0.5 + 1) s at 48 kHz
    render(*e, 16);
    EXPECT_NEAR(std::arg(e->voice(0).pole(0)), 2.0 * pi * 300.0 / 48000.0, 1e-13);
    run(*e, 1.49);
    EXPECT_TRUE(e->voice(0).active);
    run(*e, 0.02);
    EXPECT_FALSE(e->voice(0).active);
    EXPECT_EQ(e->voice(0).data, nullptr);
}

TEST(Lifecycle, DecayedPartialsAndEnvelopesEndAtZeroRatherThanSubnormals) {
    // A long-lived string whose upper partial dies in 50 ms, and a pluck with a very fast
    // attack: without care both would step through subnormal numbers for a long time.
    auto e = makeEngine();
    auto data = makeSinglePartial(200.0, 30.0);
    cbx::PartialSpec fast = data->partials[0];
    fast.frequencyHz = 3000.0;
    fast.decayRate = std::log(1000.0) / 0.05;
    fast.t60 = 0.05;
    data->partials.push_back(fast);
    data->noiseGain = 0.01;
    data->noiseAttack = 0.0001;
    e->noteOn(60, data);
    run(*e, 2.0);
    const StringVoice& v = e->voice(0);
    ASSERT_TRUE(v.active);
    EXPECT_EQ(v.state(1), std::complex<double>(0.0, 0.0));
    EXPECT_GT(std::abs(v.state(0)), 1e-4);
    EXPECT_EQ(v.noise.envFast, 0.0);
    EXPECT_TRUE(v.noise.envSlow == 0.0 || std::isnormal(v.noise.envSlow));
}

}  // namespace
