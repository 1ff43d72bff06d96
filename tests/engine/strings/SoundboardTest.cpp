#include "instrument/Materials.h"
#include "strings/BoardBank.h"
#include "strings/BridgeMobility.h"
#include "strings/Soundboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

using namespace cbx;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double fmax48k = 30000.0;  // 1.5 x min(20000, 0.49 x 48000)
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

Board builtInBoard() {
    Instrument instrument;
    std::string error;
    EXPECT_TRUE(readInstrument(builtInInstrumentText(), instrument, error)) << error;
    return instrument.board;
}

double hz(const BoardMode& mode) { return mode.omega / (2.0 * pi); }

// The mobility written as it reads: one complex quotient per mode, summed in mode order.
std::complex<double> referenceMobility(const Soundboard& sb, double omega, const std::vector<double>& weights) {
    std::complex<double> sum = 0.0;
    const std::complex<double> i{0.0, 1.0};
    for (std::size_t j = 0; j < sb.modes.size(); ++j) {
        const double wj = sb.modes[j].omega;
        sum += weights[j] * i * omega / std::complex<double>(wj * wj - omega * omega, sb.lossFactor * wj * wj);
    }
    return sum;
}

Soundboard oneModeBoard(double omega, double loss) {
    Soundboard sb;
    sb.modes = {{omega, 1, 1}};
    sb.lossFactor = loss;
    return sb;
}

}  // namespace

TEST(Soundboard, BuiltInBoardAt48k) {
    const Soundboard sb = buildSoundboard(builtInBoard(), fmax48k);
    ASSERT_EQ(sb.modes.size(), 1449u);
    EXPECT_NEAR(sb.modalMass, 0.198, 1e-12);
    EXPECT_NEAR(sb.lossFactor, 0.0142, 1e-12);
    EXPECT_NEAR(sb.coincidenceHz, 4529.7, 0.05);
    EXPECT_NEAR(sb.lowestModeHz, 60.354, 5e-4);
    EXPECT_NEAR(caseEdgeFactor(woods()[0], woods()[3]), 1.4497, 5e-5);

    struct Expected {
        int m, n;
        double hz;
    };
    const Expected lowest[] = {{1, 1, 60.354}, {2, 1, 73.551}, {3, 1, 95.545}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sb.modes[i].m, lowest[i].m);
        EXPECT_EQ(sb.modes[i].n, lowest[i].n);
        EXPECT_NEAR(hz(sb.modes[i]), lowest[i].hz, 5e-4);
    }
    EXPECT_DOUBLE_EQ(hz(sb.modes[0]), sb.lowestModeHz);
    for (std::size_t i = 1; i < sb.modes.size(); ++i) ASSERT_LE(sb.modes[i - 1].omega, sb.modes[i].omega);
    EXPECT_LE(hz(sb.modes.back()), fmax48k);

    const BoardBank bank(sb, 64);
    ASSERT_EQ(bank.modeCount, 64);
    EXPECT_NEAR(bank.topFrequencyHz, 1493.36, 0.005);
    EXPECT_EQ(bank.soundboard->modes[63].m, 15);
    EXPECT_EQ(bank.soundboard->modes[63].n, 3);
}

TEST(Soundboard, RibsAddMassOnlyAboveOneAndStiffenAcrossTheGrain) {
    Board board = builtInBoard();
    board.ribStiffening = 1.0;
    const Soundboard plain = buildSoundboard(board, fmax48k);
    board.ribStiffening = 1.0001;
    const Soundboard ribbed = buildSoundboard(board, fmax48k);
    board.ribStiffening = 15.0;
    const Soundboard stiff = buildSoundboard(board, fmax48k);

    EXPECT_NEAR(plain.modalMass, 400 * 0.003 * 1.5 * 0.4 / 4, 1e-12);  // bare spruce
    EXPECT_NEAR(ribbed.modalMass, plain.modalMass * 1.1, 1e-12);
    EXPECT_DOUBLE_EQ(stiff.modalMass, ribbed.modalMass);
    // Coincidence goes as sqrt(mass / sqrt(DL DR)): it sees the added mass and the
    // cross-grain stiffness raised by the factor itself.
    EXPECT_NEAR(ribbed.coincidenceHz / plain.coincidenceHz, std::sqrt(1.1 / std::sqrt(1.0001)), 1e-12);
    EXPECT_NEAR(stiff.coincidenceHz / ribbed.coincidenceHz, std::pow(15.0 / 1.0001, -0.25), 1e-12);
    // Modes that bend only along the grain hardly move; cross-grain ones rise.
    EXPECT_GT(stiff.lowestModeHz, ribbed.lowestModeHz);
}

TEST(Soundboard, CaseEdgeFactorLiesBetweenFreeAndClamped) {
    EXPECT_NEAR(caseEdgeFactor(woods()[3], woods()[3]), 1.0 + 0.5 * 8.0 / 9.0, 1e-12);
    for (const Wood& b : woods())
        for (const Wood& c : woods()) {
            const double e = caseEdgeFactor(b, c);
            EXPECT_GT(e, 1.0);
            EXPECT_LT(e, 1.5);
        }
}

TEST(Soundboard, RadiationWeight) {
    const Soundboard sb = buildSoundboard(builtInBoard(), fmax48k);
    EXPECT_EQ(sb.radiationWeight(0.5), sb.radiationWeight(1.0));  // below 1 Hz counts as 1 Hz
    EXPECT_EQ(sb.radiationWeight(-20.0), sb.radiationWeight(1.0));
    EXPECT_NEAR(sb.radiationWeight(sb.coincidenceHz), 1.0 / std::sqrt(2.0), 1e-12);
    EXPECT_LT(sb.radiationWeight(100.0), 0.03);
    EXPECT_GT(sb.radiationWeight(1e6), 0.9999);
}

TEST(Soundboard, BridgeShapes) {
    const Soundboard sb = buildSoundboard(builtInBoard(), fmax48k);
    const std::vector<double> w = sb.bridgeShapes(0.5, 0.5);
    ASSERT_EQ(w.size(), sb.modes.size());
    for (std::size_t j = 0; j < w.size(); ++j) {
        const BoardMode& mode = sb.modes[j];
        if (mode.m % 2 == 1 && mode.n % 2 == 1)
            EXPECT_NEAR(w[j], 1.0 / sb.modalMass, 1e-9);  // antinode of every odd mode
        else
            EXPECT_NEAR(w[j], 0.0, 1e-9);  // on a nodal line
    }
}

TEST(Soundboard, BankTakesAtMostItsLimitOfTheLowestModes) {
    const Soundboard full = buildSoundboard(builtInBoard(), fmax48k);
    struct Case {
        std::size_t modes;
        int limit;
        int expected;
    };
    const Case cases[] = {{40, 64, 40}, {500, 64, 64}, {500, 200, 96}, {500, -3, 0}, {0, 64, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.modes << " modes, limit " << c.limit);
        Soundboard sb = full;
        sb.modes.resize(c.modes);
        const BoardBank bank(sb, c.limit);
        ASSERT_EQ(bank.modeCount, c.expected);
        ASSERT_TRUE(bank.soundboard);
        EXPECT_EQ(bank.soundboard->modes.size(), c.modes);
        EXPECT_EQ(bank.topFrequencyHz, c.expected > 0 ? hz(sb.modes[static_cast<std::size_t>(c.expected) - 1]) : 0.0);
        for (int k = 0; k < BoardBank::maxModes; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (k < c.expected) {
                const double w = sb.modes[i].omega;
                EXPECT_EQ(bank.omega[i], w);
                EXPECT_NEAR(bank.sigma[i], 0.0071 * w, 1e-12 * w);
                EXPECT_NEAR(bank.invMassOmega[i], 1.0 / (w * 0.198), 1e-15);
                EXPECT_EQ(bank.radiation[i], sb.radiationWeight(w / (2.0 * pi)));
            } else {
                EXPECT_EQ(bank.omega[i], 0.0);
                EXPECT_EQ(bank.sigma[i], 0.0);
                EXPECT_EQ(bank.invMassOmega[i], 0.0);
                EXPECT_EQ(bank.radiation[i], 0.0);
            }
        }
    }
}

TEST(Soundboard, MobilityMatchesTheDirectSumAndNeverLosesConductance) {
    const Soundboard sb = buildSoundboard(builtInBoard(), fmax48k);
    const double points[][2] = {{0.433, 0.247}, {0.8, 0.3}, {0.25, 0.22}, {0.5, 0.5}};
    for (const auto& p : points) {
        const std::vector<double> w = sb.bridgeShapes(p[0], p[1]);
        for (double f = 1.0; f < 40000.0; f *= 1.0137) {
            const double omega = 2.0 * pi * f;
            const std::complex<double> y = sb.mobility(omega, w);
            const std::complex<double> ref = referenceMobility(sb, omega, w);
            ASSERT_LE(std::abs(y - ref), 1e-9 * std::abs(ref)) << f << " Hz";
            ASSERT_GE(y.real(), 0.0) << f << " Hz";
        }
        // Exactly on a mode, where the direct form's denominator is smallest.
        for (std::size_t j = 0; j < 20; ++j) {
            const std::complex<double> y = sb.mobility(sb.modes[j].omega, w);
            const std::complex<double> ref = referenceMobility(sb, sb.modes[j].omega, w);
            ASSERT_LE(std::abs(y - ref), 1e-9 * std::abs(ref));
            ASSERT_GE(y.real(), 0.0);
        }
    }
    EXPECT_EQ(sb.mobility(0.0, sb.bridgeShapes(0.3, 0.3)), std::complex<double>(0.0, 0.0));
    EXPECT_EQ(Soundboard{}.mobility(1000.0, {}), std::complex<double>(0.0, 0.0));  // no modes: no mobility
}

TEST(Soundboard, MobilityStaysExactFarFromOrdinaryScales) {
    // Scaling every frequency by s scales the mobility by 1/s: far outside the range
    // where a^2 + b^2 can be formed, the quotient must still come out right.
    const std::vector<double> w = {2.0};
    const std::complex<double> unit = oneModeBoard(1.0, 0.02).mobility(0.9, w);
    for (double s : {1e-80, 1e-150, 1e80, 1e150}) {
        SCOPED_TRACE(s);
        const std::complex<double> y = oneModeBoard(s, 0.02).mobility(0.9 * s, w);
        EXPECT_NEAR(y.real() * s, unit.real(), 1e-12 * std::abs(unit));
        EXPECT_NEAR(y.imag() * s, unit.imag(), 1e-12 * std::abs(unit));
    }
    // The careful form and the fast form agree on an ordinary board.
    const Soundboard sb = buildSoundboard(builtInBoard(), fmax48k);
    const BridgeMobility bm(sb, sb.bridgeShapes(0.6, 0.27));
    for (double f : {50.0, 60.35372, 440.0, 9000.0}) {
        const std::complex<double> fast = bm.at(2 * pi * f);
        EXPECT_LE(std::abs(fast - bm.carefulAt(2 * pi * f)), 1e-12 * std::abs(fast));
    }
}

TEST(Soundboard, MobilityTermThatCannotBeFormedGivesNaN) {
    struct Case {
        const char* what;
        Soundboard board;
        std::vector<double> weights;
        double omega;
    };
    const Case cases[] = {
        {"zero denominator: no loss, exactly on the mode", oneModeBoard(100.0, 0.0), {1.0}, 100.0},
        {"zero denominator: a mode at rest, asked at rest", oneModeBoard(0.0, 0.02), {1.0}, 0.0},
        {"infinite frequency", oneModeBoard(100.0, 0.02), {1.0}, infinity},
        {"frequency whose square is infinite", oneModeBoard(100.0, 0.02), {1.0}, 1e200},
        {"infinite mode", oneModeBoard(infinity, 0.02), {1.0}, 100.0},
        {"infinite weight", oneModeBoard(100.0, 0.02), {infinity}, 100.0},
        {"not-a-number weight", oneModeBoard(100.0, 0.02), {notANumber}, 100.0},
        {"not-a-number frequency", oneModeBoard(100.0, 0.02), {1.0}, notANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::complex<double> y = c.board.mobility(c.omega, c.weights);
        EXPECT_TRUE(std::isnan(y.real()));
        EXPECT_TRUE(std::isnan(y.imag()));
    }
    // One bad term spoils the sum, wherever it lies.
    Soundboard sb = buildSoundboard(builtInBoard(), fmax48k);
    std::vector<double> w = sb.bridgeShapes(0.4, 0.25);
    w[700] = infinity;
    EXPECT_TRUE(std::isnan(sb.mobility(2 * pi * 415.0, w).real()));
}

TEST(Soundboard, BoardsThatAreNotPhysicalHaveNoModes) {
    struct Case {
        const char* what;
        double thickness, length, width, ribs, fmax;
        bool hasModes;
    };
    const Case cases[] = {
        {"built-in", 0.003, 1.5, 0.4, 15, fmax48k, true},
        {"zero thickness", 0.0, 1.5, 0.4, 15, fmax48k, false},
        {"negative thickness", -0.003, 1.5, 0.4, 15, fmax48k, false},
        {"NaN thickness", notANumber, 1.5, 0.4, 15, fmax48k, false},
        {"infinite thickness", infinity, 1.5, 0.4, 15, fmax48k, false},
        {"thickness whose cube overflows", 1e200, 1.5, 0.4, 15, fmax48k, false},
        {"thickness whose cube underflows", 1e-200, 1.5, 0.4, 15, fmax48k, false},
        {"zero length", 0.003, 0.0, 0.4, 15, fmax48k, false},
        {"negative length", 0.003, -1.5, 0.4, 15, fmax48k, false},
        {"NaN length", 0.003, notANumber, 0.4, 15, fmax48k, false},
        {"infinite width", 0.003, 1.5, infinity, 15, fmax48k, false},
        {"zero width", 0.003, 1.5, 0.0, 15, fmax48k, false},
        {"microscopic board", 0.003, 1e-200, 1e-200, 15, fmax48k, false},
        {"zero ribs", 0.003, 1.5, 0.4, 0.0, fmax48k, false},
        {"negative ribs", 0.003, 1.5, 0.4, -15, fmax48k, false},
        {"NaN ribs", 0.003, 1.5, 0.4, notANumber, fmax48k, false},
        {"infinite ribs", 0.003, 1.5, 0.4, infinity, fmax48k, false},
        {"NaN limit", 0.003, 1.5, 0.4, 15, notANumber, false},
        {"zero limit", 0.003, 1.5, 0.4, 15, 0.0, false},
        {"negative limit", 0.003, 1.5, 0.4, 15, -1.0, false},
        {"limit below the lowest mode", 0.003, 1.5, 0.4, 15, 60.0, false},
        {"infinite limit: every mode of the table", 0.003, 1.5, 0.4, 15, infinity, true},
        {"huge board", 0.003, 1e100, 1e100, 15, fmax48k, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.thicknessM = c.thickness;
        board.lengthM = c.length;
        board.widthM = c.width;
        board.ribStiffening = c.ribs;
        const Soundboard sb = buildSoundboard(board, c.fmax);
        EXPECT_EQ(!sb.modes.empty(), c.hasModes);
        EXPECT_LE(sb.modes.size(), 300u * 150u);
        EXPECT_TRUE(std::isfinite(sb.modalMass) && sb.modalMass > 0.0);
        EXPECT_TRUE(std::isfinite(sb.lossFactor));
        EXPECT_TRUE(std::isfinite(sb.coincidenceHz));
        if (!c.hasModes) {
            EXPECT_EQ(sb.lowestModeHz, 0.0);
        }
        for (const BoardMode& mode : sb.modes) ASSERT_TRUE(std::isfinite(mode.omega) && mode.omega > 0.0);
        const BoardBank bank(sb, 64);
        EXPECT_EQ(bank.modeCount, std::min<int>(64, static_cast<int>(sb.modes.size())));
        if (!c.hasModes) {
            EXPECT_EQ(bank.topFrequencyHz, 0.0);
            EXPECT_EQ(sb.mobility(2 * pi * 415.0, sb.bridgeShapes(0.4, 0.25)), std::complex<double>(0.0, 0.0));
        }
    }
}
