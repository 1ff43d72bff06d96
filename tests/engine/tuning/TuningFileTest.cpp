// Tuning files: Scala scales and keyboard mappings in every form they come in, the
// messages for bad ones (naming the file and the line), the frequencies mappings give
// (degrees beyond the scale among them), and the rendered pitch of three scales with a
// mapping (one not of 12 notes to its period) and of a scale on two tonics.

#include "RenderedPitch.h"
#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/Temperaments.h"
#include "tuning/TuningFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double cents(double ratio) { return 1200.0 * std::log2(ratio); }

cbx::ScalaScale scale(const std::string& text) {
    cbx::ScalaScale s;
    std::string error;
    EXPECT_TRUE(cbx::readScalaScale(text, "test.scl", s, error)) << error;
    return s;
}

cbx::KeyboardMapping mapping(const std::string& text) {
    cbx::KeyboardMapping m;
    std::string error;
    EXPECT_TRUE(cbx::readKeyboardMapping(text, "test.kbm", m, error)) << error;
    return m;
}

// A tuning playing a scale (with its mapping, if any) at A = 415 Hz on a tonic.
Tuning playing(const cbx::ScalaScale& s, const cbx::KeyboardMapping* m, int tonic = 0, float fine = 0.0f) {
    cbx::TuningFileTable table;
    std::string error;
    EXPECT_TRUE(cbx::makeTuningFileTable(s, m, "test.kbm", table, error)) << error;
    Tuning tuning;
    tuning.setTuningFile(table);
    tuning.refresh(1.0f, static_cast<float>(temperaments::tuningFileIndex), static_cast<float>(tonic), fine);
    return tuning;
}

// Young's 1799 temperament as ratios and cents mixed, with everything a real file has:
// comments, labels after the values, a whole number, DOS line ends.
const std::string youngScl =
    "! young.scl\r\n"
    "!\r\n"
    "Thomas Young's second temperament (1799)\r\n"
    " 12\r\n"
    "!\r\n"
    " 90.225\r\n"
    " 196.090 tempered\r\n"
    " 32/27\r\n"
    " 392.180\r\n"
    " 4/3   pure fourth\r\n"
    " 1024/729\r\n"
    " 698.045\r\n"
    " 128/81\r\n"
    " 894.135\r\n"
    " 16/9\r\n"
    " 1090.225\r\n"
    " 2\r\n";
const double youngCents[12] = {0.0, 90.225, 196.090, cents(32.0 / 27), 392.180, cents(4.0 / 3),
                               cents(1024.0 / 729), 698.045, cents(128.0 / 81), 894.135, cents(16.0 / 9), 1090.225};

// Bohlen-Pierce: 13 steps to a tritave of 3/1, no octave at all.
const std::string bohlenPierceScl =
    "Bohlen-Pierce, just\n13\n27/25\n25/21\n9/7\n7/5\n75/49\n5/3\n9/5\n49/25\n15/7\n7/3\n63/25\n25/9\n3/1\n";
const double bohlenPierceRatios[13] = {1.0,        27.0 / 25, 25.0 / 21, 9.0 / 7, 7.0 / 5,  75.0 / 49, 5.0 / 3,
                                       9.0 / 5,    49.0 / 25, 15.0 / 7,  7.0 / 3, 63.0 / 25, 25.0 / 9};

// 19 equal steps to the octave, in cents, with an empty description.
std::string nineteenScl() {
    std::string text = "\n19\n";
    for (int i = 1; i <= 19; ++i) text += std::to_string(i * 1200.0 / 19.0) + "\n";
    return text;
}

}  // namespace

TEST(TuningFiles, ScalesReadInEveryForm) {
    const auto young = scale(youngScl);
    EXPECT_EQ(young.description, "Thomas Young's second temperament (1799)");
    ASSERT_EQ(young.size(), 12);
    for (int d = 0; d < 12; ++d) EXPECT_NEAR(young.stepCents(d), youngCents[d], 1e-9) << d;
    EXPECT_NEAR(young.period(), 1200.0, 1e-9);
    EXPECT_NEAR(young.stepCents(-1), 1090.225 - 1200.0, 1e-9);  // below degree 0: a period lower
    EXPECT_NEAR(young.stepCents(25), 2400.0 + 90.225, 1e-9);

    const auto bp = scale(bohlenPierceScl);
    ASSERT_EQ(bp.size(), 13);
    EXPECT_NEAR(bp.period(), cents(3.0), 1e-9);
    EXPECT_NEAR(bp.stepCents(14), cents(3.0 * 27.0 / 25), 1e-9);
    EXPECT_NEAR(bp.stepCents(-13), -cents(3.0), 1e-9);

    const auto nineteen = scale(nineteenScl());
    EXPECT_EQ(nineteen.description, "");
    EXPECT_NEAR(nineteen.stepCents(19), 1200.0, 1e-3);

    // A lone "\r" ends a line too; blank lines after the notes are no notes.
    const auto mac = scale("Mac\r2\r3/2\r2/1\r\r\r");
    EXPECT_NEAR(mac.stepCents(1), cents(1.5), 1e-9);
    // Cents may be negative (a note below 1/1) as long as the period rises.
    EXPECT_NEAR(scale("dip\n2\n-20.0\n1200.\n").stepCents(1), -20.0, 1e-12);
}

TEST(TuningFiles, BadFilesGiveAMessageNamingTheFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } scales[] = {
        {"", "bad.scl: the file is empty; a scale starts with a description line and the number of notes"},
        {"! only a comment\n", "bad.scl: the file is empty; a scale starts with a description line and the number of notes"},
        {"desc\n", "bad.scl, line 1: the number of notes is missing"},
        {"desc\nabc\n", "bad.scl, line 2: the number of notes \"abc\" is not a whole number"},
        {"desc\n0\n", "bad.scl, line 2: a scale has from 1 to 4096 notes, not 0"},
        {"desc\n99999\n", "bad.scl, line 2: a scale has from 1 to 4096 notes, not 99999"},
        {"desc\n3\n100.0\n200.0\n", "bad.scl, line 4: the scale declares 3 notes but gives 2"},
        {"desc\n2\n100.0\n200.0\n! fine\n300.0\n", "bad.scl, line 6: more notes than the 2 the scale declares"},
        // A blank line in a note's place is named where it stands; at the end it is no note.
        {"desc\n3\n100.0\n\n200.0\n", "bad.scl, line 4: a blank line stands in place of note 2 of 3; only comment lines, starting with \"!\", may lie between notes"},
        {"desc\r\n2\r\n\r\n! c\r\n100.0\r\n2/1\r\n", "bad.scl, line 3: a blank line stands in place of note 1 of 2; only comment lines, starting with \"!\", may lie between notes"},
        {"desc\n3\n100.0\n200.0\n\n\n", "bad.scl, line 4: the scale declares 3 notes but gives 2"},
        {"desc\r\n2\r\n100.0\r\nfoo\r\n", "bad.scl, line 4: \"foo\" is neither cents (a number with a point) nor a ratio"},
        {"desc\n2\n1.2.3\n2/1\n", "bad.scl, line 3: \"1.2.3\" is not a number of cents"},
        {"desc\n2\nnan.\n2/1\n", "bad.scl, line 3: \"nan.\" is not a number of cents"},
        {"desc\n2\n-3/2\n2/1\n", "bad.scl, line 3: the ratio \"-3/2\" is not positive"},
        {"desc\n2\n0/5\n2/1\n", "bad.scl, line 3: the ratio \"0/5\" is not positive"},
        {"desc\n2\n3/0\n2/1\n", "bad.scl, line 3: the ratio \"3/0\" is not positive"},
        {"desc\n1\n-100.0\n", "bad.scl, line 3: the last note, the scale's period, must lie above 1/1"},
        {"desc\n1\n1/1\n", "bad.scl, line 3: the last note, the scale's period, must lie above 1/1"},
    };
    for (const auto& c : scales) {
        cbx::ScalaScale kept = scale("kept\n1\n2/1\n");
        std::string error;
        EXPECT_FALSE(cbx::readScalaScale(c.text, "bad.scl", kept, error)) << c.text;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(kept.description, "kept");  // left alone
    }

    const std::string head = "12\n0\n127\n60\n69\n440.0\n12\n";
    const struct {
        std::string text;
        const char* message;
    } mappings[] = {
        {"", "bad.kbm, line 1: the map size is missing"},
        {"12\n0\n127\n", "bad.kbm, line 3: the middle key is missing"},
        {"twelve\n0\n127\n60\n69\n440.0\n12\n", "bad.kbm, line 1: the map size \"twelve\" is not a whole number"},
        {"12\n0\n200\n60\n69\n440.0\n12\n", "bad.kbm, line 3: the last key to tune must be from 0 to 127 (a MIDI key), not 200"},
        {"12\n70\n60\n60\n69\n440.0\n12\n", "bad.kbm, line 3: the last key to tune lies below the first"},
        {"12\n0\n127\n60\n69\n-440\n12\n", "bad.kbm, line 6: the reference frequency \"-440\" is not a frequency in Hz above 0"},
        {"12\n0\n127\n60\n69\ninf\n12\n", "bad.kbm, line 6: the reference frequency \"inf\" is not a frequency in Hz above 0"},
        {"2\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n", "bad.kbm, line 10: more entries than the map size 2"},
        {head + "0\nq\n", "bad.kbm, line 9: \"q\" is neither a scale degree nor x"},
        // A blank line before a later value: a silent key or nothing? Refused.
        {head + "0\n1\n\n! comment\n2\n", "bad.kbm, line 10: a blank line stands in place of entry 3 of 12; a key that stays silent is written x"},
        {"12\n0\n \t\n127\n60\n69\n440.0\n12\n", "bad.kbm, line 3: a blank line stands where the last key to tune should be"},
    };
    for (const auto& c : mappings) {
        cbx::KeyboardMapping m;
        std::string error;
        EXPECT_FALSE(cbx::readKeyboardMapping(c.text, "bad.kbm", m, error)) << c.text;
        EXPECT_EQ(error, c.message);
    }

    // What only the scale can tell: a silent reference key. (Degrees beyond the scale are
    // no fault: MappedKeysPlayScalasDegrees.)
    const auto young = scale(youngScl);
    const struct {
        std::string text;
        const char* message;
    } together[] = {
        {head + "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n", "bad.kbm, line 5: the reference key 69 is silent in the mapping, so nothing can sound at its frequency"},
        {"0\n0\n60\n60\n69\n440.0\n12\n", "bad.kbm, line 5: the reference key 69 is silent in the mapping, so nothing can sound at its frequency"},
    };
    for (const auto& c : together) {
        cbx::KeyboardMapping m;
        std::string error;
        ASSERT_TRUE(cbx::readKeyboardMapping(c.text, "bad.kbm", m, error)) << error;
        cbx::TuningFileTable table;
        EXPECT_FALSE(cbx::makeTuningFileTable(young, &m, "bad.kbm", table, error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(table.loaded);
    }
}

// Every key's frequency in the table a scale and its mapping make, against frequencies
// worked out by hand (0: the key is silent).
TEST(TuningFiles, MappedKeysPlayScalasDegrees) {
    // Four notes to a period of 3/1, so that a wrap by 1200 cents instead of the period
    // shows. Degree d is note d mod 4 raised by d div 4 periods:
    //   d:     0    1    2    3    4    5     6    7    8    9     10    12
    //   ratio: 1    5/4  3/2  2    3    15/4  9/2  6    9    45/4  27/2  27
    const auto four = scale("! four.scl\nfour notes to a tritave\n 4\n 5/4\n 3/2\n 2/1\n 3/1\n");
    const struct {
        const char* name;
        std::string kbm;
        std::vector<std::pair<int, double>> keys;  // key, Hz
    } cases[] = {
        // Six entries 0..5 and a formal octave of 6 from key 60 at 100 Hz: the keys run up
        // the degrees one by one. Key 66 is degree 0 + 6 (9/2: 450 Hz), key 67 degree 1 + 6
        // = 7 (6: 600 Hz; raising degree 1 by degree 6's interval would give 5/4 * 9/2 =
        // 562.5 Hz), key 59 degree 5 - 6 = -1 (2/3: 66.667 Hz), key 54 degree -6, two
        // periods below degree 2 (3/2 / 9 = 1/6: 16.667 Hz).
        {"six entries",
         "6\n0\n127\n60\n60\n100.0\n6\n0\n1\n2\n3\n4\n5\n",
         {{60, 100.0}, {63, 200.0}, {64, 300.0}, {65, 375.0}, {66, 450.0}, {67, 600.0}, {59, 200.0 / 3}, {54, 100.0 / 6}}},
        // Eight entries 0 x 2 3 5 6 x 9, a formal octave of 8 (two periods, 9/1), keys 48 ..
        // 84, key 62 (degree 2, 3/2) at 100 Hz: degree 0 sounds at 100 / (3/2) = 66.667 Hz.
        // Key 64 degree 5: 66.667 * 15/4 = 250; key 67 degree 9: * 45/4 = 750; key 68
        // degree 0 + 8: * 9 = 600; key 70 degree 2 + 8: * 27/2 = 900; key 59 degree 9 - 8:
        // * 5/4 = 83.333; key 48, two patterns down at entry 4, degree 5 - 16 = -11, three
        // periods below degree 1: * 5/4 / 27 = 3.0864 Hz.
        {"eight entries",
         "8\n48\n84\n60\n62\n100.0\n8\n0\nx\n2\n3\n5\n6\nx\n9\n",
         {{60, 200.0 / 3}, {61, 0.0}, {62, 100.0}, {64, 250.0}, {66, 0.0}, {67, 750.0}, {68, 600.0}, {70, 900.0},
          {59, 250.0 / 3}, {48, 1000.0 / 324}, {47, 0.0}, {85, 0.0}}},
        // Twelve entries, the scale's degrees 0..6 on the white keys from key 60, the black
        // keys silent, a formal octave of 7; key 69 (degree 5, 15/4) at 100 Hz: degree 0
        // at 100 / (15/4) = 26.667 Hz. Key 65 degree 3: * 2 = 53.333; key 71 degree 6:
        // * 9/2 = 120; key 72 degree 7: * 6 = 160; key 74 degree 1 + 7 = 8: * 9 = 240
        // (not 5/4 * 6 = 7.5: 200); key 81 degree 5 + 7 = 12: * 27 = 720; key 59 degree
        // 6 - 7 = -1: * 2/3 = 17.778.
        {"twelve entries",
         "12\n0\n127\n60\n69\n100.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n",
         {{60, 80.0 / 3}, {61, 0.0}, {65, 160.0 / 3}, {69, 100.0}, {71, 120.0}, {72, 160.0}, {73, 0.0}, {74, 240.0},
          {81, 720.0}, {59, 160.0 / 9}}},
        // A map of size 12 that stops after its fourth entry, with blank lines and a
        // comment after it: keys 64..71 are silent and the pattern still repeats every 12
        // keys. Key 60 at 100 Hz, formal octave 4 (one period, 3/1): key 63 degree 3 (2:
        // 200 Hz), key 72 degree 0 + 4 (3: 300 Hz, where a map cut to 4 entries would put
        // key 64), key 75 degree 3 + 4 = 7 (6: 600 Hz), key 48 degree 0 - 4 (1/3: 33.333).
        {"four entries of twelve",
         "12\n0\n127\n60\n60\n100.0\n4\n0\n1\n2\n3\n\n! the rest are silent\n\n",
         {{60, 100.0}, {63, 200.0}, {64, 0.0}, {71, 0.0}, {72, 300.0}, {75, 600.0}, {76, 0.0}, {59, 0.0},
          {48, 100.0 / 3}}},
        // Negative degrees and a negative formal octave, as Scala allows: entries 0 -1 -2
        // from key 60 at 100 Hz with a formal octave of -3, so the keys run down the scale
        // as they go up. Key 61 degree -1 (2 / 3: 66.667), key 62 degree -2 (3/2 / 3 = 1/2:
        // 50), key 63 degree 0 - 3 = -3 (5/4 / 3: 41.667), key 57 degree 0 + 3 (2: 200).
        {"negative degrees",
         "3\n0\n127\n60\n60\n100.0\n-3\n0\n-1\n-2\n",
         {{60, 100.0}, {61, 200.0 / 3}, {62, 50.0}, {63, 125.0 / 3}, {57, 200.0}}},
    };
    for (const auto& c : cases) {
        const auto m = mapping(c.kbm);
        cbx::TuningFileTable table;
        std::string error;
        ASSERT_TRUE(cbx::makeTuningFileTable(four, &m, "test.kbm", table, error)) << c.name << ": " << error;
        for (const auto& [key, hz] : c.keys)
            EXPECT_NEAR(table.keyHz[static_cast<std::size_t>(key)], hz, 1e-9 * hz) << c.name << ", key " << key;
    }
}

TEST(TuningFiles, RenderedPitchOfThreeMappedScalesAndOfAScaleOnTwoTonics) {
    struct Case {
        const char* name;
        Tuning tuning;
        std::vector<std::pair<int, double>> keys;  // key, expected Hz
    };
    std::vector<Case> cases;

    // Young's scale mapped onto the keys from middle C, A4 at 415 Hz.
    const auto young = scale(youngScl);
    const auto youngMap = mapping("! twelve to the octave\n12\n0\n127\n60\n69\n415.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    {
        const auto at = [&](int key) {
            const int offset = key - 60;
            const int degree = ((offset % 12) + 12) % 12;
            const int octaves = (offset - degree) / 12;
            return 415.0 * std::exp2((youngCents[degree] + 1200.0 * octaves - youngCents[9]) / 1200.0);
        };
        cases.push_back({"young + 12-key map", playing(young, &youngMap), {}});
        for (int key : {69, 60, 64, 68, 70, 45, 88}) cases.back().keys.push_back({key, at(key)});
    }
    // Bohlen-Pierce, one step per key (map size 0) from middle C at 261.6256 Hz.
    const auto bp = scale(bohlenPierceScl);
    const auto bpMap = mapping("0\n0\n127\n60\n60\n261.6256\n0\n");
    {
        const auto at = [&](int key) {
            const int offset = key - 60;
            const int degree = ((offset % 13) + 13) % 13;
            const int tritaves = (offset - degree) / 13;
            return 261.6256 * bohlenPierceRatios[degree] * std::pow(3.0, tritaves);
        };
        cases.push_back({"Bohlen-Pierce, linear map", playing(bp, &bpMap), {}});
        for (int key : {69, 60, 64, 68, 70, 47, 73}) cases.back().keys.push_back({key, at(key)});
    }
    // 19 to the octave on a 12-key pattern with two silent keys, A4 at 440 Hz, fine tuning +3.5 cents.
    const auto nineteen = scale(nineteenScl());
    const auto nineteenMap =
        mapping("12\n21\n108\n60\n69\n440.0\n19\n0\nx\n3\n5\n6\n8\nx\n11\n13\n14\n16\n18\n");
    {
        const int degrees[12] = {0, -1, 3, 5, 6, 8, -1, 11, 13, 14, 16, 18};
        const auto at = [&](int key) {
            const int offset = key - 60;
            const int entry = ((offset % 12) + 12) % 12;
            const int octaves = (offset - entry) / 12;
            return 440.0 * std::exp2(((degrees[entry] - 14) * 1200.0 / 19.0 + 1200.0 * octaves + 3.5) / 1200.0);
        };
        cases.push_back({"19 steps, 12-key map", playing(nineteen, &nineteenMap, 0, 3.5f), {}});
        for (int key : {69, 60, 64, 68, 70, 36}) cases.back().keys.push_back({key, at(key)});
        const Tuning& t = cases.back().tuning;
        EXPECT_FALSE(t.keySounds(61));  // x in the pattern
        EXPECT_FALSE(t.keySounds(66));
        EXPECT_FALSE(t.keySounds(20));  // below the first key to tune
        EXPECT_FALSE(t.keySounds(109)); // above the last
        EXPECT_TRUE(t.keySounds(60));
    }
    // Without a mapping: degree 0 on the tonic, A4 at the pitch standard (415 Hz), on C and on D.
    for (int tonic : {0, 2}) {
        const auto at = [&](int key) {
            const auto degreeCents = [&](int k) {
                const int offset = k - (60 + tonic);
                const int degree = ((offset % 12) + 12) % 12;
                return youngCents[degree] + 1200.0 * ((offset - degree) / 12);
            };
            return 415.0 * std::exp2((degreeCents(key) - degreeCents(69)) / 1200.0);
        };
        cases.push_back({tonic == 0 ? "young on C" : "young on D", playing(young, nullptr, tonic), {}});
        for (int key : {69, 60, 64, 68, 70}) cases.back().keys.push_back({key, at(key)});
    }

    double worst = 0.0;
    for (const auto& c : cases)
        for (const auto& [key, expected] : c.keys) {
            EXPECT_TRUE(c.tuning.keySounds(key)) << c.name << " key " << key;
            const double measured = rendered::pitchHz(c.tuning, key, expected);
            worst = std::max(worst, std::abs(cents(measured / expected)));
            EXPECT_NEAR(cents(measured / expected), 0.0, 0.1)
                << c.name << ", key " << key << ": " << measured << " Hz against " << expected << " Hz";
        }
    std::printf("worst rendered pitch error over the tuning files: %.5f cents\n", worst);
}
