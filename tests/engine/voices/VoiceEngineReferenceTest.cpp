// The engine against a plain scalar rendering of the same rules: the vectorised layout
// (grouped partials, block-wise direct radiation, lane sums, FMA) may only reassociate
// the arithmetic, never change it.

#include "EngineTestData.h"
#include "ReferenceEngine.h"
#include "strings/StringAnalysis.h"
#include "tuning/Tuning.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using testdata::makeBank;
using testdata::makeString;

struct Twin {
    std::unique_ptr<VoiceEngine> engine = std::make_unique<VoiceEngine>();
    std::unique_ptr<reference::Engine> ref = std::make_unique<reference::Engine>();
    std::vector<float> out, refOut;
    Tuning tuning;
    int position = 0;
    int next = 0;

    Twin() {
        engine->keyFrequency = [this](int key) { return tuning.keyFrequency(key); };
        ref->keyFrequency = [this](int key) { return tuning.keyFrequency(key); };
    }

    void prepare(double fs) {
        engine->prepare(fs);
        ref->prepare(fs);
    }
    void board(std::shared_ptr<const cbx::BoardBank> b) {
        engine->setBoardBank(b);
        ref->setBoardBank(b);
    }
    void coupling(bool on) {
        engine->coupling = on;
        ref->coupling = on;
    }
    void damper(float ms) {
        engine->damperMs = ms;
        ref->damperMs = ms;
    }
    void on(int key, std::shared_ptr<const cbx::VoiceData> d) {
        engine->noteOn(key, d);
        ref->noteOn(key, d);
    }
    void off(int key) {
        engine->noteOff(key);
        ref->noteOff(key);
    }
    void sustain(bool down) {
        engine->setSustain(down);
        ref->setSustain(down);
    }
    void allOff() {
        engine->allNotesOff();
        ref->allNotesOff();
    }

    // Renders up to sample `until` in irregular stretches, as MIDI events would cut a block.
    void renderTo(int until) {
        static constexpr int sizes[] = {1, 37, 512, 700, 64, 3, 256, 255, 257, 128};
        while (position < until) {
            const int n = std::min(sizes[next++ % 10], until - position);
            out.resize(static_cast<std::size_t>(position + n), 0.0f);
            refOut.resize(static_cast<std::size_t>(position + n), 0.0f);
            std::vector<float> second(static_cast<std::size_t>(n), 0.0f);
            float* chans[2] = {out.data() + position, second.data()};
            engine->render(chans, 2, n, 0.5f);
            for (int j = 0; j < n; ++j) ASSERT_EQ(second[static_cast<std::size_t>(j)], out[static_cast<std::size_t>(position + j)]);
            float* refChans[1] = {refOut.data() + position};
            ref->render(refChans, 1, n, 0.5f);
            position += n;
        }
    }

    // Largest difference beyond the output's own rounding to single precision, relative to the peak.
    double relativeError(std::size_t from = 0) const {
        double peak = 0.0, worst = 0.0, raw = 0.0;
        for (std::size_t j = from; j < out.size(); ++j) peak = std::max(peak, std::abs(double(refOut[j])));
        for (std::size_t j = from; j < out.size(); ++j) {
            const double diff = std::abs(double(out[j]) - double(refOut[j]));
            const double ulp = std::abs(double(std::nextafter(refOut[j], 2.0f * refOut[j] + 1.0f) - refOut[j]));
            worst = std::max(worst, std::max(0.0, diff - ulp));
            raw = std::max(raw, diff);
        }
        std::printf("    peak %.4g, max difference %.3g of the peak (%.3g beyond float rounding)\n", peak,
                    peak > 0 ? raw / peak : 0.0, peak > 0 ? worst / peak : 0.0);
        return peak > 0.0 ? worst / peak : worst;
    }
};

class ReferenceMatch : public ::testing::TestWithParam<bool> {};

TEST_P(ReferenceMatch, SeveralVoicesOverASecondThenAgainAfterPrepare) {
    const bool coupled = GetParam();
    Twin t;
    t.prepare(48000.0);
    t.coupling(coupled);
    t.tuning.refresh(1.0f, 0.0f, 0.0f);  // 415 Hz equal: the strings' design pitch
    t.board(makeBank(64));

    const int keys[] = {36, 43, 48, 52, 55, 57, 60, 62, 64, 67, 69, 72, 76, 79, 84};
    std::vector<std::shared_ptr<const cbx::VoiceData>> data(128);
    for (int k : keys) data[static_cast<std::size_t>(k)] = makeString(testdata::keyHz(k));
    auto at = [](double seconds) { return static_cast<int>(seconds * 48000.0); };

    for (int k : {36, 43, 55, 60, 67}) t.on(k, data[static_cast<std::size_t>(k)]);
    t.renderTo(at(0.1));
    for (int k : {48, 52, 57, 62, 64, 69}) t.on(k, data[static_cast<std::size_t>(k)]);  // 11 voices: the board's push is scaled
    t.off(55);
    t.renderTo(at(0.2));
    t.sustain(true);
    t.off(60);
    t.off(67);
    for (int k : {72, 76, 79, 84}) t.on(k, data[static_cast<std::size_t>(k)]);  // 15 voices
    t.renderTo(at(0.3));
    t.on(60, data[60]);  // retrigger of a sustained string
    t.on(43, data[43]);
    t.renderTo(at(0.4));
    t.sustain(false);
    t.renderTo(at(0.5));
    t.tuning.refresh(2.0f, 1.0f, 2.0f);  // 440 Hz meantone on D: every sounding string retunes
    t.renderTo(at(0.6));
    t.board(makeBank(40));  // a new board while playing
    t.renderTo(at(0.7));
    t.allOff();
    t.renderTo(at(0.75));
    t.damper(15.0f);
    t.on(36, data[36]);
    t.on(57, data[57]);
    t.off(36);
    t.renderTo(at(1.0));
    EXPECT_LT(t.relativeError(), 1e-7);

    // After prepare (a new rate): everything stopped, the board adopted again.
    t.prepare(44100.0);
    t.position = 0;
    t.out.clear();
    t.refOut.clear();
    for (int k : {36, 43, 60, 64, 69}) t.on(k, data[static_cast<std::size_t>(k)]);
    t.renderTo(11025);
    t.board(nullptr);  // no board at all: every partial radiates directly
    t.renderTo(22050);
    t.board(makeBank(64));
    t.on(48, data[48]);
    t.renderTo(44100);
    EXPECT_LT(t.relativeError(), 1e-7);
}


TEST(ReferenceMatch, BuiltInInstrumentSixteenLowestKeysOnItsBoard) {
    cbx::Instrument instrument;
    std::string error;
    ASSERT_TRUE(cbx::readInstrument(cbx::builtInInstrumentText(), instrument, error)) << error;
    const double fs = 48000.0;
    const cbx::Soundboard plate = cbx::buildSoundboard(instrument.board, 1.5 * std::min(20000.0, 0.49 * fs));
    Twin t;
    t.prepare(fs);
    t.tuning.refresh(1.0f, 1.0f, 4.0f);  // 415 Hz meantone on E: every string slightly off its design pitch
    t.board(std::make_shared<const cbx::BoardBank>(plate, 64));
    const int low = instrument.rules.lowNote;
    for (int key = low; key < low + 16; ++key)
        t.on(key, std::make_shared<const cbx::VoiceData>(
                      cbx::analyseString(cbx::designString(instrument, key), plate, fs)));
    t.renderTo(9600);
    t.off(low + 3);
    t.coupling(false);
    t.renderTo(14400);
    t.coupling(true);
    t.renderTo(24000);
    EXPECT_LT(t.relativeError(), 1e-7);
}

// A stopped string's share rings out on the board together with every other stopped
// one; when its slot is taken for a new string, exactly its own share must leave (as if
// it had been kept alone and cleared), while the others ring on.
TEST_P(ReferenceMatch, SlotsTakenWhileTheirStringsRingOutOnTheBoard) {
    Twin t;
    t.prepare(48000.0);
    t.coupling(GetParam());
    t.tuning.refresh(1.0f, 0.0f, 0.0f);
    t.board(makeBank(64));
    auto at = [](double seconds) { return static_cast<int>(seconds * 48000.0); };
    auto stopping = [](int key, double life) {  // lives `life` + 1 s, then stops while still loud
        auto d = std::make_shared<cbx::VoiceData>(*makeString(testdata::keyHz(key)));
        d->longestT60 = life;
        return std::shared_ptr<const cbx::VoiceData>(d);
    };
    t.on(36, stopping(36, 0.05));
    t.on(41, stopping(41, 0.10));
    t.on(43, stopping(43, 0.12));
    for (int key = 48; key < 61; ++key) t.on(key, makeString(testdata::keyHz(key)));  // the pool is full
    t.renderTo(at(1.14));  // three strings have stopped and ring out on the board
    t.on(62, makeString(testdata::keyHz(62)));  // takes the oldest stopped string's slot
    t.renderTo(at(1.2));
    t.on(64, makeString(testdata::keyHz(64)));  // and the next
    t.renderTo(at(1.4));
    EXPECT_LT(t.relativeError(), 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Coupling, ReferenceMatch, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "CouplingOn" : "CouplingOff"; });

TEST(ReferenceMatch, PluckNoiseIsBitExact) {
    Twin t;
    t.prepare(48000.0);
    auto d = makeString(200.0, {.partialsPerPolarisation = 1, .secondPolarisation = false, .noiseGain = 0.01});
    auto silent = std::make_shared<cbx::VoiceData>(*d);
    silent->partials[0].amplitude = 0.0;  // nothing but the pluck
    t.on(60, silent);
    t.on(61, silent);
    t.renderTo(30000);
    ASSERT_EQ(t.out.size(), t.refOut.size());
    double energy = 0.0;
    for (std::size_t j = 0; j < t.out.size(); ++j) {
        ASSERT_EQ(t.out[j], t.refOut[j]) << "sample " << j;
        energy += t.out[j] * t.out[j];
    }
    EXPECT_GT(energy, 0.0);
}

}  // namespace
