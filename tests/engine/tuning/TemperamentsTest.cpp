// The historical temperaments: every table agrees with the fifths its treatise prescribes
// (derived here independently, in fractions of the commas), the regular meantones have
// the fifth of their fraction of the comma, and the rendered pitch of the instrument's
// strings matches within a tenth of a cent on two tonics, fine tuning included.

#include "RenderedPitch.h"
#include "tuning/Temperaments.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const double pureFifth = 1200.0 * std::log2(1.5);
const double syntonic = 1200.0 * std::log2(81.0 / 80.0);
const double pythagorean = 1200.0 * std::log2(531441.0 / 524288.0);
const double schisma = pythagorean - syntonic;

int pitchClass(int v) { return ((v % 12) + 12) % 12; }

// Degrees 0 .. 11 in cents above the tonic, from the twelve fifths tonic-G, G-D, ... F-tonic,
// each given as its tempering in cents (negative: narrowed).
std::array<double, 12> fromFifths(const std::array<double, 12>& tempering) {
    std::array<double, 12> degrees{};
    double c = 0.0;
    int pc = 0;
    for (int i = 0; i < 11; ++i) {
        c += pureFifth + tempering[static_cast<std::size_t>(i)];
        pc = pitchClass(pc + 7);
        degrees[static_cast<std::size_t>(pc)] = std::fmod(c, 1200.0);
    }
    return degrees;
}

double sumOf(const std::array<double, 12>& a) {
    double s = 0.0;
    for (double v : a) s += v;
    return s;
}

struct Reference {
    std::string name;
    std::array<double, 12> degrees;  // cents above the tonic
};

// The definitions, written from the treatises' descriptions (see Temperaments.cpp).
std::vector<Reference> references() {
    const double q = -pythagorean / 4, s = -pythagorean / 6, f = -pythagorean / 5, u = -pythagorean / 12;
    const double m = -syntonic / 4;
    const double rameauWide = (7.0 * syntonic / 4.0 - pythagorean) / 4.0;
    std::vector<Reference> refs;
    const auto add = [&refs](const char* name, const std::array<double, 12>& fifths) {
        EXPECT_NEAR(sumOf(fifths), -pythagorean, 1e-9) << name << ": the circle must close";
        refs.push_back({name, fromFifths(fifths)});
    };
    add("Werckmeister III", {q, q, q, 0, 0, q, 0, 0, 0, 0, 0, 0});
    add("Kirnberger III", {m, m, m, m, 0, 0, -schisma, 0, 0, 0, 0, 0});
    add("Vallotti", {s, s, s, s, s, 0, 0, 0, 0, 0, 0, s});
    add("Young (1799)", {s, s, s, s, s, s, 0, 0, 0, 0, 0, 0});
    add("Kellner (Bach)", {f, f, f, f, 0, f, 0, 0, 0, 0, 0, 0});
    add("Neidhardt (large city, 1724)", {2 * u, 2 * u, 2 * u, u, 0, u, u, u, 0, u, u, 0});
    add("Rameau ordinaire", {m, m, m, m, m, m, m, 0, rameauWide, rameauWide, rameauWide, rameauWide});
    std::array<double, 12> just{};
    const double ratios[12] = {1.0, 16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3,
                               45.0 / 32, 3.0 / 2, 8.0 / 5, 5.0 / 3, 9.0 / 5, 15.0 / 8};
    for (std::size_t i = 0; i < 12; ++i) just[i] = 1200.0 * std::log2(ratios[i]);
    refs.push_back({"Just intonation (5-limit)", just});
    // The regular meantones: a chain of fifths of the comma's fraction, Eb .. G# on the tonic.
    for (const auto& [name, fraction] : {std::pair{"Third-comma meantone", 1.0 / 3}, {"Two-sevenths-comma meantone", 2.0 / 7},
                                         {"Fifth-comma meantone", 1.0 / 5}, {"Sixth-comma meantone", 1.0 / 6}}) {
        std::array<double, 12> degrees{};
        for (int n = -3; n <= 8; ++n) {
            const double c = n * (pureFifth - fraction * syntonic);
            degrees[static_cast<std::size_t>(pitchClass(7 * n))] = c - 1200.0 * std::floor(c / 1200.0);
        }
        refs.push_back({name, degrees});
    }
    return refs;
}

int indexOf(const std::string& name) {
    for (int i = 0; i < temperaments::count; ++i)
        if (name == temperaments::all()[static_cast<std::size_t>(i)].name) return i;
    ADD_FAILURE() << "no temperament " << name;
    return 0;
}

// What key `key` must sound at: the reference degrees on the tonic, A at the pitch
// standard, every key moved by the fine tuning.
double expectedHz(const Reference& r, int tonic, double pitchHz, double fineCents, int key) {
    const auto degree = [&](int k) { return r.degrees[static_cast<std::size_t>(pitchClass(k - tonic))] - 100.0 * pitchClass(k - tonic); };
    return pitchHz * std::exp2((key - 69) / 12.0 + (degree(key) - degree(69) + fineCents) / 1200.0);
}

}  // namespace

TEST(Temperaments, TablesAgreeWithTheFifthsOfTheirTreatises) {
    const auto refs = references();
    ASSERT_EQ(refs.size(), 12u);
    for (const auto& r : refs) {
        const int index = indexOf(r.name);
        EXPECT_GE(index, 3) << r.name << ": new temperaments come after the three originals";
        for (int pc = 0; pc < 12; ++pc)
            EXPECT_NEAR(temperamentCents(index, pc) + 100.0 * pc, r.degrees[static_cast<std::size_t>(pc)], 6e-4)
                << r.name << ", degree " << pc;
    }
    // The meantones' own marks: third-comma has pure minor thirds, 6/5 (C-Eb on C).
    EXPECT_NEAR(300.0 + temperamentCents(indexOf("Third-comma meantone"), 3), 1200.0 * std::log2(1.2), 1e-5);
    EXPECT_NEAR(temperamentFifthCents(indexOf("Sixth-comma meantone")), pureFifth - syntonic / 6.0, 1e-6);
    // The originals, the tuning-file choice and any other index keep their meaning.
    EXPECT_STREQ(temperaments::all()[0].name, "Equal");
    EXPECT_STREQ(temperaments::all()[1].name, "Quarter-comma meantone");
    EXPECT_STREQ(temperaments::all()[2].name, "Pythagorean");
    EXPECT_EQ(temperaments::find(temperaments::tuningFileIndex), nullptr);
    EXPECT_EQ(temperamentFifthCents(temperaments::tuningFileIndex), 700.0);
    for (int pc = 0; pc < 12; ++pc) EXPECT_EQ(temperamentCents(temperaments::tuningFileIndex, pc), 0.0);
}

TEST(Temperaments, RenderedPitchMatchesEveryTableOnTwoTonics) {
    struct Setting {
        int tonic;
        float pitchIndex;
        double pitchHz;
        float fineCents;
    };
    // Tonic C at A = 415 Hz; tonic Eb at A = 435 Hz with the fine tuning up 3.5 cents.
    const Setting settings[] = {{0, 1.0f, 415.0, 0.0f}, {3, 5.0f, 435.0, 3.5f}};
    double worst = 0.0;
    for (const auto& r : references()) {
        const int index = indexOf(r.name);
        for (const Setting& s : settings) {
            Tuning tuning;
            tuning.refresh(s.pitchIndex, static_cast<float>(index), static_cast<float>(s.tonic), s.fineCents);
            for (int key : {69, 60, 64, 68, 70}) {  // A, C, E, G#, Bb
                const double expected = expectedHz(r, s.tonic, s.pitchHz, s.fineCents, key);
                const double measured = rendered::pitchHz(tuning, key, expected);
                const double error = 1200.0 * std::log2(measured / expected);
                worst = std::max(worst, std::abs(error));
                EXPECT_NEAR(error, 0.0, 0.1) << r.name << " on " << s.tonic << ", key " << key << ": " << measured
                                             << " Hz against " << expected << " Hz";
            }
        }
    }
    RecordProperty("worstCents", std::to_string(worst));
    std::printf("worst rendered pitch error over all temperaments: %.5f cents\n", worst);
}
