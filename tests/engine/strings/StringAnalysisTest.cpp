#include "instrument/DesignWarnings.h"
#include "instrument/Materials.h"
#include "instrument/VoicingCurve.h"
#include "strings/StringAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace cbx;

namespace {

constexpr double pi = std::numbers::pi;
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

const Instrument& builtIn() {
    static const Instrument instrument = [] {
        Instrument i;
        std::string error;
        EXPECT_TRUE(readInstrument(builtInInstrumentText(), i, error)) << error;
        return i;
    }();
    return instrument;
}

const Soundboard& builtInBoard48k() {
    static const Soundboard board = buildSoundboard(builtIn().board, 30000.0);
    return board;
}

VoiceData analyseKey(int key, double rate = 48000.0) {
    return analyseString(designString(builtIn(), key), builtInBoard48k(), rate);
}

bool isWolf(const std::string& w) { return w.starts_with("The fundamental sits on a soundboard resonance"); }
bool hasWolf(const VoiceData& v) { return std::any_of(v.warnings.begin(), v.warnings.end(), isWolf); }

void expectAllFinite(const VoiceData& v) {
    for (const PartialSpec& s : v.partials) {
        for (double x : {s.frequencyHz, s.level, s.phase, s.decayRate, s.t60, s.amplitude, s.bridgeForceGain,
                         s.driveGain, s.polarizationWeight, s.coupledDecayRate, s.directCos, s.directSin})
            ASSERT_TRUE(std::isfinite(x));
    }
    for (double x : {v.noiseGain, v.noiseDecay, v.noiseAttack, v.noiseCutoffHz, v.linearDensity, v.tension, v.stress,
                     v.breakRatio, v.inharmonicity, v.contactDuration, v.pluckForce, v.pluckDeflection,
                     v.meanConductance, v.lowestBoardModeHz, v.totalLevel, v.longestT60})
        EXPECT_TRUE(std::isfinite(x));
}

}  // namespace

TEST(StringAnalysis, Key69OfTheBuiltInInstrument) {
    const StringDesign d = designString(builtIn(), 69);
    ASSERT_NEAR(d.designFrequency, 415.0, 1e-9);
    ASSERT_NEAR(d.lengthM, 0.4735, 1e-12);
    ASSERT_NEAR(d.diameterM, 0.000279, 1e-15);
    ASSERT_NEAR(d.pluckPosition, 0.2392, 1e-12);
    const VoiceData v = analyseString(d, builtInBoard48k(), 48000.0);
    EXPECT_NEAR(v.linearDensity, 4.7992e-4, 5e-9);
    EXPECT_NEAR(v.tension, 74.125, 5e-4);
    EXPECT_NEAR(v.breakRatio, 0.5511, 5e-5);
    EXPECT_NEAR(v.inharmonicity, 3.6211e-5, 5e-10);
    EXPECT_NEAR(v.contactDuration, 1.1004e-4, 5e-9);
    EXPECT_NEAR(v.pluckForce, 1.6652, 5e-5);
    EXPECT_NEAR(v.pluckDeflection, 1.9358e-3, 5e-8);
    EXPECT_NEAR(v.noiseGain, 0.0018066, 5e-8);
    EXPECT_EQ(v.noiseCutoffHz, 15500.0);
    EXPECT_EQ(v.noiseDecay, 10.0);
    EXPECT_EQ(v.noiseAttack, 0.003);
    EXPECT_TRUE(v.warnings.empty());
    EXPECT_EQ(v.designFrequency, d.designFrequency);
    EXPECT_EQ(v.bridgeX, d.bridgeX);
    EXPECT_EQ(v.bridgeY, d.bridgeY);
    EXPECT_EQ(v.lowestBoardModeHz, builtInBoard48k().lowestModeHz);

    ASSERT_FALSE(v.partials.empty());
    EXPECT_NEAR(v.partials.front().frequencyHz, 415.0 * std::sqrt(1.0 + v.inharmonicity), 1e-9);
    double total = 0.0, longest = 0.0, loudest = 0.0;
    for (const PartialSpec& s : v.partials) {
        total += s.level;
        longest = std::max(longest, s.t60);
        loudest = std::max(loudest, s.level);
        EXPECT_NEAR(s.t60 * s.decayRate, std::log(1000.0), 1e-12);
        EXPECT_LE(s.coupledDecayRate, s.decayRate);  // the board only ever takes energy
        EXPECT_NEAR(std::hypot(s.directCos, s.directSin) * std::abs(s.amplitude), s.level, 1e-12 * loudest);
    }
    for (const PartialSpec& s : v.partials) EXPECT_GE(s.level, 3.2e-5 * loudest);  // pruned at -90 dB
    EXPECT_NEAR(v.totalLevel, total, 1e-12 * total);
    EXPECT_EQ(v.longestT60, longest);
    EXPECT_GT(v.meanConductance, 0.0);
}

TEST(StringAnalysis, VoicingCurve) {
    EXPECT_EQ(voicingGainDb(20.0), 3.5);
    EXPECT_EQ(voicingGainDb(177.0), 3.5);
    EXPECT_NEAR(voicingGainDb(354.0), 6.9, 1e-12);
    EXPECT_NEAR(voicingGainDb(1000.0), 0.3 + (-7.5) * std::log2(1000.0 / 707.0), 1e-12);
    EXPECT_NEAR(voicingGainDb(11314.0), 14.0, 1e-12);
    EXPECT_EQ(voicingGainDb(19000.0), 14.0);
    EXPECT_NEAR(voicingGainDb(std::sqrt(354.0 * 707.0)), (6.9 + 0.3) / 2, 1e-12);  // halfway in log frequency
}

TEST(StringAnalysis, TensionWarningsAreStrict) {
    // Step the length and the design frequency, one representable value at a time, onto
    // a stress ratio of exactly the threshold: there no warning; one step beyond it, the
    // warning.
    struct Case {
        double threshold;
        std::string_view warning;
        double beyond;  // direction of the frequency that crosses the threshold
    };
    const Case cases[] = {{0.85, designWarnings::tooTight, infinity}, {0.25, designWarnings::tooSlack, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        StringDesign d = designString(builtIn(), 69);
        const StringMaterial& wire = materialRow(stringMaterials(), d.stringMaterial);
        const double start = std::sqrt(c.threshold * wire.tensileStrength / wire.density) / (2.0 * d.lengthM);
        auto ratio = [&] { return analyseString(d, builtInBoard48k(), 48000.0).breakRatio; };
        bool found = false;
        for (int lengthStep = 0; lengthStep < 64 && !found; ++lengthStep) {
            d.lengthM = std::nextafter(d.lengthM, 1.0);
            d.designFrequency = start;
            for (int step = 0; step < 16 && !found; ++step) {
                const double r = ratio();
                if (r == c.threshold)
                    found = true;
                else
                    d.designFrequency = std::nextafter(d.designFrequency, r < c.threshold ? infinity : 0.0);
            }
        }
        ASSERT_TRUE(found);
        const VoiceData at = analyseString(d, builtInBoard48k(), 48000.0);
        EXPECT_EQ(at.breakRatio, c.threshold);
        EXPECT_TRUE(std::find(at.warnings.begin(), at.warnings.end(), c.warning) == at.warnings.end());
        while (ratio() == c.threshold) d.designFrequency = std::nextafter(d.designFrequency, c.beyond);
        const VoiceData past = analyseString(d, builtInBoard48k(), 48000.0);
        ASSERT_FALSE(past.warnings.empty());
        EXPECT_EQ(past.warnings[0], c.warning);  // the wire's advice comes first
    }
    // The built-in instrument's slack tenor strings.
    EXPECT_EQ(analyseKey(40).warnings, std::vector<std::string>{std::string(designWarnings::tooSlack)});
}

TEST(StringAnalysis, PluckPointIsClamped) {
    struct Case {
        double given, actsAs;
    };
    for (const Case& c : {Case{0.7, 0.5}, Case{0.01, 0.02}, Case{infinity, 0.5}, Case{-infinity, 0.02}}) {
        SCOPED_TRACE(c.given);
        StringDesign d = designString(builtIn(), 60);
        d.pluckPosition = c.given;
        const VoiceData given = analyseString(d, builtInBoard48k(), 48000.0);
        d.pluckPosition = c.actsAs;
        const VoiceData clamped = analyseString(d, builtInBoard48k(), 48000.0);
        EXPECT_EQ(given.pluckDeflection, clamped.pluckDeflection);
        ASSERT_EQ(given.partials.size(), clamped.partials.size());
        for (std::size_t i = 0; i < given.partials.size(); ++i)
            EXPECT_EQ(given.partials[i].amplitude, clamped.partials[i].amplitude);
    }
}

TEST(StringAnalysis, NeutralPlectrumContactAndForce) {
    const int delrin = findMaterial(plectrumMaterials(), "Delrin", -1);
    ASSERT_EQ(materialRow(plectrumMaterials(), delrin).youngsModulus, 3.1e9);
    for (int attack = 0; attack < static_cast<int>(attackTypes().size()); ++attack) {
        const AttackType& a = attackTypes()[static_cast<std::size_t>(attack)];
        SCOPED_TRACE(a.name);
        StringDesign d = designString(builtIn(), 69);
        d.plectrumMaterial = delrin;
        d.hardness = 0.5;
        d.attackType = attack;
        const VoiceData v = analyseString(d, builtInBoard48k(), 48000.0);
        EXPECT_NEAR(v.contactDuration, 1.25e-4 * a.contactTime, 1e-18);
        EXPECT_NEAR(v.pluckForce, 1.488 * materialRow(plectrumMaterials(), delrin).force * a.force, 1e-14);
    }
}

TEST(StringAnalysis, HardnessScalesThePlectrum) {
    StringDesign d = designString(builtIn(), 69);
    const VoiceData neutral = analyseString(d, builtInBoard48k(), 48000.0);
    d.hardness = 1.0;  // four times the modulus
    const VoiceData hard = analyseString(d, builtInBoard48k(), 48000.0);
    EXPECT_NEAR(hard.contactDuration, neutral.contactDuration / 2.0, 1e-18);
    EXPECT_NEAR(hard.pluckForce, neutral.pluckForce * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(hard.noiseCutoffHz, std::min(15500.0 * std::sqrt(2.0), 0.45 * 48000.0), 1e-9);
    d.hardness = 0.0;
    EXPECT_NEAR(analyseString(d, builtInBoard48k(), 48000.0).noiseCutoffHz, 15500.0 / std::sqrt(2.0), 1e-9);
}

TEST(StringAnalysis, PartialsStopBelowTheSampleRatesLimit) {
    const VoiceData at441 = analyseKey(69, 44100.0);
    const VoiceData at32 = analyseKey(69, 32000.0);
    double top441 = 0.0, top32 = 0.0;
    for (const PartialSpec& s : at441.partials) top441 = std::max(top441, s.frequencyHz);
    for (const PartialSpec& s : at32.partials) top32 = std::max(top32, s.frequencyHz);
    EXPECT_LE(top441, 20000.0);
    EXPECT_GT(top441, 20000.0 - 1.1 * 415.0);  // the last partial that fits is there
    EXPECT_LE(top32, 15680.0);
    EXPECT_GT(top32, 15680.0 - 1.1 * 415.0);
    // Below the lower limit both rates give the same partials.
    std::vector<double> below;
    for (const PartialSpec& s : at441.partials)
        if (s.frequencyHz <= 15680.0) below.push_back(s.frequencyHz);
    ASSERT_EQ(below.size(), at32.partials.size());
    for (std::size_t i = 0; i < below.size(); ++i) EXPECT_EQ(below[i], at32.partials[i].frequencyHz);
    EXPECT_EQ(at32.noiseCutoffHz, 0.45 * 32000.0);

    // A string whose fundamental is above the limit has no partials and no wolf check.
    StringDesign d = designString(builtIn(), 69);
    d.designFrequency = 21000.0;
    const VoiceData high = analyseString(d, builtInBoard48k(), 48000.0);
    EXPECT_TRUE(high.partials.empty());
    EXPECT_EQ(high.meanConductance, 0.0);
    EXPECT_EQ(high.longestT60, 0.0);
    EXPECT_EQ(high.totalLevel, 0.0);
}

TEST(StringAnalysis, TwoPolarisations) {
    const VoiceData v = analyseKey(55);
    const double psi = 10.0 * pi / 180.0;  // the standard pluck's angle
    std::vector<const PartialSpec*> first, second;
    bool seenSecond = false;
    for (const PartialSpec& s : v.partials) {
        if (s.secondPolarization) {
            seenSecond = true;
            second.push_back(&s);
            EXPECT_EQ(s.polarizationWeight, 0.316);
        } else {
            EXPECT_FALSE(seenSecond) << "a first-plane partial after the second plane began";
            first.push_back(&s);
            EXPECT_EQ(s.polarizationWeight, 1.0);
        }
    }
    ASSERT_GE(second.size(), 5u);
    // Partial k of each plane: the second lies 0.06 % higher and takes the share sin(psi)
    // of the excitation against cos(psi) (up to the small change of the pluck spectrum
    // over that 0.06 %).
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_NEAR(second[k]->frequencyHz / first[k]->frequencyHz, 1.0006, 1e-12);
        EXPECT_NEAR(second[k]->amplitude / first[k]->amplitude, std::tan(psi), 2e-3 * std::tan(psi));
        EXPECT_EQ(second[k]->bridgeForceGain, first[k]->bridgeForceGain);
    }
}

TEST(StringAnalysis, WolfWarningText) {
    const std::string head = "The fundamental sits on a soundboard resonance (bridge mobility ";
    const std::string tail =
        "x the average): expect a short, loud note and pitch pulling (wolf). Move the bridge point or change the board.";
    EXPECT_EQ(designWarnings::wolf(25.4, 1.0), head + "25" + tail);
    EXPECT_EQ(designWarnings::wolf(25.5, 1.0), head + "26" + tail);
    EXPECT_EQ(designWarnings::wolf(1e25, 1.0), head + "10000000000000000905969664" + tail);  // plain decimal
    EXPECT_EQ(designWarnings::wolf(10.0, 1.0), "");  // exactly ten times: no warning
    EXPECT_EQ(designWarnings::wolf(5.0, 0.5), "");
    EXPECT_EQ(designWarnings::wolf(25.0, 0.0), "");  // no conductance, no check
}

TEST(StringAnalysis, WolfAppearsWhereTheBoardResonates) {
    // Key 39's fundamental (73.36 Hz) lies within the half-power band of the board's
    // (2, 1) mode at 73.55 Hz, which moves strongly at its bridge point.
    const VoiceData key39 = analyseKey(39);
    ASSERT_EQ(std::count_if(key39.warnings.begin(), key39.warnings.end(), isWolf), 1);
    EXPECT_EQ(key39.warnings.back(), designWarnings::wolf(
                                         std::abs(builtInBoard48k().mobility(
                                             2 * pi * key39.partials.front().frequencyHz,
                                             builtInBoard48k().bridgeShapes(key39.bridgeX, key39.bridgeY))),
                                         key39.meanConductance));
    EXPECT_FALSE(hasWolf(analyseKey(69)));

    // Sweep one bass string's pitch over the lowest board modes. A single mode j peaks
    // at a mobility of w_j / (eta wj) at the bridge point; the warning must come on the
    // modes whose peak stands above ten times the string's mean conductance, and
    // nowhere far from such a mode.
    const Soundboard& board = builtInBoard48k();
    StringDesign d = designString(builtIn(), 39);
    const std::vector<double> shapes = board.bridgeShapes(d.bridgeX, d.bridgeY);
    auto peakMobility = [&](std::size_t j) { return shapes[j] / (board.lossFactor * board.modes[j].omega); };
    int wolves = 0;
    for (double f0 = 55.0; f0 < 135.0; f0 += 0.2) {
        d.designFrequency = f0;
        const VoiceData v = analyseString(d, board, 48000.0);
        if (!hasWolf(v)) continue;
        ++wolves;
        const double f1 = v.partials.front().frequencyHz;
        bool nearStrongMode = false;
        for (std::size_t j = 0; j < board.modes.size(); ++j) {
            const double fj = board.modes[j].omega / (2 * pi);
            if (peakMobility(j) > 10.0 * v.meanConductance && std::abs(f1 - fj) < 3.0 * board.lossFactor * fj)
                nearStrongMode = true;
        }
        EXPECT_TRUE(nearStrongMode) << f0 << " Hz";
    }
    EXPECT_GT(wolves, 0);
    for (std::size_t j = 0; j < 4; ++j) {
        const double fj = board.modes[j].omega / (2 * pi);
        SCOPED_TRACE(::testing::Message() << "mode at " << fj << " Hz");
        d.designFrequency = fj;
        d.designFrequency = fj / std::sqrt(1.0 + analyseString(d, board, 48000.0).inharmonicity);  // f1 on the mode
        const VoiceData on = analyseString(d, board, 48000.0);
        ASSERT_NEAR(on.partials.front().frequencyHz, fj, 1e-9 * fj);
        const double peakOverMean = peakMobility(j) / on.meanConductance;
        ASSERT_TRUE(peakOverMean > 15.0 || peakOverMean < 7.0) << "too close to call: " << peakOverMean;
        EXPECT_EQ(hasWolf(on), peakOverMean > 10.0);
        d.designFrequency = fj * 1.06;  // a semitone away from it
        EXPECT_FALSE(hasWolf(analyseString(d, board, 48000.0)));
    }
}

TEST(StringAnalysis, DeflectionIsCappedWithAWarning) {
    StringDesign d = designString(builtIn(), 69);
    d.designFrequency = 100.0;  // far too slack for this wire
    const VoiceData v = analyseString(d, builtInBoard48k(), 48000.0);
    EXPECT_EQ(v.pluckDeflection, 0.004);
    EXPECT_EQ(v.warnings, (std::vector<std::string>{std::string(designWarnings::tooSlack),
                                                     std::string(designWarnings::deflectionCapped)}));
    EXPECT_EQ(designWarnings::deflectionCapped,
              "Pluck deflection exceeds 4 mm: slack string, expect a very large pluck and buzz.");
    EXPECT_EQ(designWarnings::tooTight,
              "Tension is above 85% of the break stress: the string would likely break when tuned.");
    EXPECT_EQ(designWarnings::tooSlack,
              "Tension is below 25% of the break stress: the string will feel slack and sound weak.");
}

TEST(StringAnalysis, DesignsThatAreNotPhysicalStaySilentWithoutNaNs) {
    struct Case {
        const char* what;
        void (*apply)(StringDesign&);
        std::string_view warning;  // the one warning expected; empty: none
        bool sounds;
    };
    using W = std::string_view;
    const W wire = designWarnings::stringNotPhysical;
    const W pluck = designWarnings::pluckNotPhysical;
    const W bridge = designWarnings::bridgeNotPhysical;
    const Case cases[] = {
        {"zero length", [](StringDesign& d) { d.lengthM = 0.0; }, wire, false},
        {"negative length", [](StringDesign& d) { d.lengthM = -0.47; }, wire, false},
        {"NaN length", [](StringDesign& d) { d.lengthM = notANumber; }, wire, false},
        {"infinite length", [](StringDesign& d) { d.lengthM = infinity; }, wire, false},
        {"zero diameter", [](StringDesign& d) { d.diameterM = 0.0; }, wire, false},
        {"negative diameter", [](StringDesign& d) { d.diameterM = -2.79e-4; }, wire, false},
        {"NaN diameter", [](StringDesign& d) { d.diameterM = notANumber; }, wire, false},
        {"diameter whose area underflows", [](StringDesign& d) { d.diameterM = 1e-200; }, wire, false},
        {"diameter whose area overflows", [](StringDesign& d) { d.diameterM = 1e200; }, wire, false},
        {"zero frequency", [](StringDesign& d) { d.designFrequency = 0.0; }, wire, false},
        {"negative frequency", [](StringDesign& d) { d.designFrequency = -415.0; }, wire, false},
        {"NaN frequency", [](StringDesign& d) { d.designFrequency = notANumber; }, wire, false},
        {"infinite frequency", [](StringDesign& d) { d.designFrequency = infinity; }, wire, false},
        {"frequency whose tension overflows", [](StringDesign& d) { d.designFrequency = 1e300; }, wire, false},
        {"NaN hardness", [](StringDesign& d) { d.hardness = notANumber; }, pluck, false},
        {"hardness whose modulus overflows", [](StringDesign& d) { d.hardness = 1e6; }, pluck, false},
        {"hardness whose modulus underflows", [](StringDesign& d) { d.hardness = -1e6; }, pluck, false},
        {"NaN pluck point", [](StringDesign& d) { d.pluckPosition = notANumber; }, pluck, false},
        {"NaN bridge point", [](StringDesign& d) { d.bridgeX = notANumber; }, bridge, false},
        {"infinite bridge point", [](StringDesign& d) { d.bridgeY = -infinity; }, bridge, false},
        // Extreme but physical: analysed as designed.
        {"very hard plectrum", [](StringDesign& d) { d.hardness = 1.2; }, "", true},
        {"bridge point off the board", [](StringDesign& d) { d.bridgeX = 1.7; }, "", true},
        {"material rows out of range",  // phosphor bronze, Delrin, scraped: too tight at this pitch
         [](StringDesign& d) { d.stringMaterial = 99; d.plectrumMaterial = -4; d.attackType = 40; },
         designWarnings::tooTight, true},
        {"ultrasonic string", [](StringDesign& d) { d.designFrequency = 1e8; }, designWarnings::tooTight, false},
        {"huge diameter", [](StringDesign& d) { d.diameterM = 1e50; }, "", false},  // partials far above the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StringDesign d = designString(builtIn(), 69);
        c.apply(d);
        const VoiceData v = analyseString(d, builtInBoard48k(), 48000.0);
        expectAllFinite(v);
        EXPECT_EQ(!v.partials.empty(), c.sounds);
        if (c.warning.empty())
            EXPECT_TRUE(v.warnings.empty());
        else
            EXPECT_EQ(v.warnings, std::vector<std::string>{std::string(c.warning)});
    }

    // From the instrument file's own values.
    for (double a4 : {1e300, -415.0, 0.0, notANumber, infinity}) {
        SCOPED_TRACE(a4);
        Instrument instrument = builtIn();
        instrument.a4Hz = a4;
        const VoiceData v = analyseString(designString(instrument, 69), builtInBoard48k(), 48000.0);
        expectAllFinite(v);
        EXPECT_TRUE(v.partials.empty());
        EXPECT_EQ(v.warnings, std::vector<std::string>{std::string(wire)});
    }
    EXPECT_EQ(designWarnings::stringNotPhysical,
              "The string's length, gauge or pitch is not physical: this key stays silent.");

    // A sample rate that is not usable.
    for (double rate : {notANumber, infinity, 0.0, -48000.0}) {
        SCOPED_TRACE(rate);
        const VoiceData v = analyseKey(69, rate);
        for (const PartialSpec& s : v.partials) ASSERT_TRUE(std::isfinite(s.frequencyHz) && std::isfinite(s.level));
        EXPECT_FALSE(std::isnan(v.noiseCutoffHz));
    }
}

TEST(StringAnalysis, BoardsThatAreNotPhysicalLeaveTheStringsFinite) {
    Board boards[7];
    boards[0].thicknessM = 0.0;
    boards[1].lengthM = notANumber;
    boards[2].widthM = -0.4;
    boards[3].ribStiffening = infinity;
    boards[4].thicknessM = 1e200;
    boards[5].lengthM = 1e-200;
    boards[6].lengthM = 1e100;  // a vast, floppy board: every mode far below the strings
    for (const Board& b : boards) {
        const Soundboard board = buildSoundboard(b, 30000.0);
        for (int key : {31, 69, 88}) {
            SCOPED_TRACE(key);
            const VoiceData v = analyseString(designString(builtIn(), key), board, 48000.0);
            expectAllFinite(v);
            EXPECT_FALSE(v.partials.empty());
            if (board.modes.empty()) {
                EXPECT_EQ(v.meanConductance, 0.0);  // nothing to lose energy to, nothing to warn about
                EXPECT_FALSE(hasWolf(v));
            }
        }
    }
}

TEST(StringAnalysis, PartialsThatCannotBeFormedAreLeftOut) {
    // A lossless board mode exactly on key 69's fundamental: that partial's mobility
    // cannot be formed, so that one partial goes, uncounted; the rest play.
    const VoiceData normal = analyseKey(69);
    const double f1 = normal.partials.front().frequencyHz;
    Soundboard board;
    board.modes = {{2.0 * pi * f1, 1, 1}};
    board.lossFactor = 0.0;
    board.lowestModeHz = f1;
    const VoiceData v = analyseString(designString(builtIn(), 69), board, 48000.0);
    expectAllFinite(v);
    ASSERT_FALSE(v.partials.empty());
    EXPECT_NE(v.partials.front().frequencyHz, f1);
    EXPECT_FALSE(v.partials.front().secondPolarization);
    EXPECT_NEAR(v.partials.front().frequencyHz, 2.0 * f1, 0.01 * f1);
    EXPECT_TRUE(v.warnings.empty());
}
