// Choirs of strings: what the file describes, how each choir's strings are laid out, and
// how the engine plays them (its own sixteen voices, its own pitch, one board).

#include "EngineTestData.h"
#include "instrument/Instrument.h"
#include "instrument/StringLayout.h"
#include "SpectrumPeak.h"
#include "tuning/Tuning.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace cbx;

namespace {

// A keyboard 36..96 strung in a first 8', a second 8' three cents sharp with its own
// plectra, and a short 4' from key 41 with its own scale and one key of its own.
constexpr const char* threeChoirs = R"({
  "name": "Three choirs",
  "voicing": {"hardness": 0.4},
  "rules": {"refLengthM": 0.36},
  "overrides": {"60": {"lengthM": 0.7}},
  "choirs": [
    {"name": "8' I"},
    {"name": "8' II", "pitch": "8'", "cents": 3, "voicing": {"plectrumMaterial": "Raven quill"}},
    {"name": "4'", "pitch": "4'", "rules": {"lowNote": 41, "refLengthM": 0.17}, "overrides": {"50": {"diameterM": 0.0002}}}
  ]
})";

Instrument read(std::string_view text) {
    Instrument instrument;
    std::string error;
    EXPECT_TRUE(readInstrument(text, instrument, error)) << error;
    return instrument;
}

}  // namespace

TEST(Choirs, EachChoirStartsFromTheInstrumentAndChangesWhatItNames) {
    const Instrument i = read(threeChoirs);
    ASSERT_EQ(choirCount(i), 3);
    EXPECT_EQ(choirCount(read("{}")), 1);

    const Choir& first = i.choirs[0];
    EXPECT_EQ(first.name, "8' I");
    EXPECT_EQ(first.footage, 8);
    EXPECT_DOUBLE_EQ(first.voicing.hardness, 0.4);
    EXPECT_DOUBLE_EQ(first.rules.refLengthM, 0.36);
    EXPECT_EQ(first.overrides.size(), 1u);  // the instrument's overrides

    const Choir& second = i.choirs[1];
    EXPECT_DOUBLE_EQ(second.cents, 3.0);
    EXPECT_EQ(second.voicing.plectrumMaterial, "Raven quill");
    EXPECT_DOUBLE_EQ(second.voicing.hardness, 0.4);  // not named: the instrument's

    const Choir& four = i.choirs[2];
    EXPECT_EQ(four.footage, 4);
    EXPECT_EQ(four.rules.lowNote, 41);
    EXPECT_EQ(four.rules.highNote, 96);
    ASSERT_EQ(four.overrides.size(), 1u);  // its own replace the instrument's
    EXPECT_TRUE(four.overrides.count(50));
}

TEST(Choirs, BadDescriptionsAreRefusedWithAMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"choirs": {}})", R"("choirs" must be a list of 1 to 3 choirs)"},
        {R"({"choirs": []})", R"("choirs" must be a list of 1 to 3 choirs)"},
        {R"({"choirs": [{}, {}, {}, {}]})", R"("choirs" must be a list of 1 to 3 choirs)"},
        {R"({"choirs": [{}, 8]})", "Choir 2 must be an object"},
        {R"({"choirs": [{"pitch": "16'"}]})", R"(Choir 1: "pitch" must be "8'" or "4'")"},
        {R"({"choirs": [{}, {"pitch": 4}]})", R"(Choir 2: "pitch" must be "8'" or "4'")"},
        {R"({"choirs": [{}, {}, {"cents": 51}]})", R"(Choir 3: "cents" must be a number from -50 to 50)"},
        {R"({"choirs": [{"cents": "3"}]})", R"(Choir 1: "cents" must be a number from -50 to 50)"},
        {R"({"choirs": [{"cents": nan}]})", R"(Choir 1: "cents" must be a number from -50 to 50)"},
    };
    for (const auto& [text, message] : cases) {
        Instrument instrument;
        instrument.name = "kept";
        std::string error;
        EXPECT_FALSE(readInstrument(text, instrument, error)) << text;
        EXPECT_EQ(error, message) << text;
        EXPECT_EQ(instrument.name, "kept") << "a refused file leaves the instrument alone";
    }
}

TEST(Choirs, EachChoirIsLaidOutByItsOwnRulesAndPitch) {
    const Instrument i = read(threeChoirs);
    const Instrument plain = read(R"({"voicing": {"hardness": 0.4}, "rules": {"refLengthM": 0.36},
                                      "overrides": {"60": {"lengthM": 0.7}}})");
    // A choir that names nothing of its own is the plain instrument, string for string.
    for (int key : {36, 60, 72, 96}) {
        const StringDesign a = designString(i, 0, key), b = designString(plain, key);
        EXPECT_EQ(a.designFrequency, b.designFrequency);
        EXPECT_EQ(a.lengthM, b.lengthM);
        EXPECT_EQ(a.pitchFactor, 1.0);
        EXPECT_EQ(designString(plain, 0, key).lengthM, b.lengthM);  // without choirs: the instrument's own
    }
    EXPECT_DOUBLE_EQ(designString(i, 0, 60).lengthM, 0.7);

    const StringDesign second = designString(i, 1, 69);
    EXPECT_NEAR(second.designFrequency, 440.0 * std::exp2(3.0 / 1200.0), 1e-9);
    EXPECT_NE(second.plectrumMaterial, designString(i, 0, 69).plectrumMaterial);

    const StringDesign four = designString(i, 2, 72);
    EXPECT_NEAR(four.designFrequency, 2.0 * 523.2511306, 1e-6);  // an octave above the key
    EXPECT_DOUBLE_EQ(four.pitchFactor, 2.0);
    EXPECT_NEAR(four.lengthM, 0.17, 1e-12);  // its own scale at its reference key
    EXPECT_NEAR(designString(i, 2, 60).lengthM, 0.34, 1e-12);  // the 8' override is not its own
    EXPECT_DOUBLE_EQ(designString(i, 2, 50).diameterM, 0.0002);

    EXPECT_EQ(choirCompass(i, 0).first, 36);
    EXPECT_EQ(choirCompass(i, 2).first, 41);
    EXPECT_EQ(choirCompass(i, 2).last, 96);
}

TEST(Choirs, EveryChoirHasSixteenVoicesAndAKeyReleaseDampsThemAll) {
    VoiceEngine e;
    e.prepare(48000.0);
    auto eight = testdata::makeString(220.0, {.partialsPerPolarisation = 4});
    for (int c = 0; c < VoiceEngine::maxChoirs; ++c)
        for (int k = 40; k < 56; ++k) e.noteOn(k, eight, c);
    for (int i = 0; i < VoiceEngine::numVoices; ++i) {
        ASSERT_TRUE(e.voice(i).active) << i;
        EXPECT_EQ(e.voice(i).key, 40 + i % VoiceEngine::voicesPerChoir) << i;
    }
    // A seventeenth key in the second choir takes that choir's oldest voice, no other.
    e.noteOn(60, eight, 1);
    EXPECT_EQ(e.voice(16).key, 60);
    EXPECT_EQ(e.voice(0).key, 40);
    EXPECT_EQ(e.voice(32).key, 40);
    // The same key again in one choir restarts that choir's string only.
    e.noteOn(45, eight, 2);
    EXPECT_EQ(e.voice(37).startNumber, 50u);
    EXPECT_EQ(e.voice(5).startNumber, 6u);

    e.noteOff(41);
    for (int i : {1, 17, 33}) EXPECT_TRUE(e.voice(i).damping) << i;
    EXPECT_FALSE(e.voice(2).damping);

    e.noteOn(70, eight, VoiceEngine::maxChoirs);  // no such choir: ignored
    e.noteOn(70, eight, -1);
    for (int i = 0; i < VoiceEngine::numVoices; ++i) EXPECT_NE(e.voice(i).key, 70);
}

TEST(Choirs, AFourFootAndAnOffsetChoirKeepTheirIntervalWhateverTheTuning) {
    constexpr double fs = 48000.0;
    Tuning tuning;
    tuning.refresh(2.0f, 0.0f, 0.0f);  // A = 440 Hz, equal temperament; the strings are designed at 415
    const int key = 57;
    for (double factor : {2.0, std::exp2(3.0 / 1200.0), 2.0 * std::exp2(-5.0 / 1200.0)}) {
        auto data = testdata::makeSinglePartial(testdata::keyHz(key) * factor, 8.0);
        data->pitchFactor = factor;
        VoiceEngine e;
        e.prepare(fs);
        e.keyFrequency = [&tuning](int k) { return tuning.keyFrequency(k); };
        e.noteOn(key, data, 1);
        std::vector<float> out(static_cast<std::size_t>(1.6 * fs));
        for (std::size_t done = 0; done < out.size(); done += 512) {
            float* ch[1] = {out.data() + done};
            e.render(ch, 1, static_cast<int>(std::min<std::size_t>(512, out.size() - done)), 1.0f);
        }
        const double expected = tuning.keyFrequency(key) * factor;
        const double measured = spectrum::peakFrequency(out, static_cast<std::size_t>(0.05 * fs),
                                                        static_cast<std::size_t>(1.5 * fs), expected, 60.0, fs);
        EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 0.05) << factor;
    }
}
