// Tuned by ear: with the tuner's correction on and the table the ear made, keys of the
// built-in instrument sound on the tuning table by both of a listener's measures, board
// coupling on (the whole compass, the library and the pitch standards are measured through
// the processor in TunerByEarTest.cpp); a retuned key is tuned again while the others are taken over; with the
// correction off a table changes nothing. Measured from rendered audio, as the pull of
// the board was measured (TunerCorrectionTest.cpp).

#include "BuiltInStrings.h"
#include "SpectrumPeak.h"
#include "tuning/EarTuner.h"
#include "tuning/HeardPitch.h"
#include "tuning/Tuning.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double fs = 48000.0;

const builtin::Compass& fixture() {
    static const builtin::Compass f{fs};
    return f;
}

tuner::EarTuner::Strings toTune(const Tuning& tuning, bool buff = false) {
    return {&fixture().keys, nullptr, fixture().bank, fs, &tuning.table(), buff};
}

// 0.9 s of `key` alone on the board, coupling on, the tuner's correction as given.
std::vector<float> render(int key, const Tuning& tuning, bool corrected, std::shared_ptr<const tuner::Table> table) {
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(fs);
    engine->keyFrequency = [&tuning](int k) { return tuning.keyFrequency(k); };
    engine->tunerCorrection = corrected;
    engine->setTunerTable(std::move(table));
    engine->setBoardBank(fixture().bank);
    engine->render(nullptr, 0, 0, 1.0f);  // adopts the board
    engine->noteOn(key, fixture().keys[static_cast<std::size_t>(key)]);
    return builtin::renderSeconds(*engine, 0.9);
}

double centsOff(int key, const Tuning& tuning, std::shared_ptr<const tuner::Table> table) {
    const std::vector<float> out = render(key, tuning, true, std::move(table));
    const double expected = tuning.keyFrequency(key);
    const double measured = spectrum::peakFrequency(out, static_cast<std::size_t>(0.05 * fs),
                                                    static_cast<std::size_t>(0.8 * fs), expected, 40.0, fs);
    return 1200.0 * std::log2(measured / expected);
}

}  // namespace

// Keys of the built-in instrument at A = 440 Hz in equal temperament where the board
// pulls the fundamental and not the series (36: the loudest sound 23.8 cents flat, the
// series 2.4 flat; 61: 14.2 sharp and on the table), pulls the series (50: on the table
// and 8.5 sharp) or neither (69): with the correction both measures land on the table.
TEST(EarTuner, TheSeriesAndTheFundamentalAreTunedApart) {
    Tuning tuning;
    tuning.refresh(2.0f, 0.0f, 0.0f);  // A = 440 Hz, equal temperament
    std::vector<std::shared_ptr<const cbx::VoiceData>> some(128);
    const std::vector<int> keys{36, 61, 69};
    for (int key : keys) some[static_cast<std::size_t>(key)] = fixture().keys[static_cast<std::size_t>(key)];
    tuner::EarTuner ear;
    const std::shared_ptr<const tuner::Table> table = ear.tune({&some, nullptr, fixture().bank, fs, &tuning.table(), false});
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->entries.size(), keys.size());
    for (int key : keys) {
        SCOPED_TRACE(key);
        const std::vector<float> out = render(key, tuning, true, table);
        tuner::PitchListener listener;
        const double hz = tuning.keyFrequency(key);
        const tuner::HeardPitch heard = listener.listen(out.data(), out.size(), fs, hz);
        EXPECT_NEAR(tuner::PitchListener::cents(heard.peakHz, hz), 0.0, 0.5);
        EXPECT_NEAR(tuner::PitchListener::cents(heard.seriesHz, hz), 0.0, 0.5);
    }
    const auto* fundamentalApart = table->find(fixture().keys[36].get(), tuning.keyFrequency(36) / fixture().keys[36]->designFrequency);
    ASSERT_NE(fundamentalApart, nullptr);
    EXPECT_GT(1200.0 * std::log2(fundamentalApart->fundamental() / fundamentalApart->factor), 15.0)
        << "the fundamental is raised against its series";
}

TEST(EarTuner, ARetunedKeyIsTunedAgainAndTheOthersTakenOver) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "one thread tuning the whole compass: nothing for ThreadSanitizer to see, at sixty times the cost";
#endif
    Tuning tuning;
    tuning.refresh(2.0f, 1.0f, 0.0f);  // A = 440 Hz
    tuner::EarTuner ear;
    const std::shared_ptr<const tuner::Table> before = ear.tune(toTune(tuning));
    ASSERT_NE(before, nullptr);

    // A MIDI tuning message moves key 50 by 8 cents.
    const std::uint8_t retune50[] = {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 50, 50, 0x0a, 0x3d, 0xf7};
    ASSERT_TRUE(tuning.applyMidiTuning(retune50, static_cast<int>(sizeof retune50)));
    const auto& data50 = fixture().keys[50];
    const double ratio50 = tuning.keyFrequency(50) / data50->designFrequency;
    EXPECT_EQ(before->factorFor(data50.get(), ratio50, false, fixture().bank.get(), fs), 0.0)
        << "a factor measured at another pitch is not used";

    const long measuredBefore = ear.measurements();
    const std::shared_ptr<const tuner::Table> after = ear.tune(toTune(tuning), before.get());
    ASSERT_NE(after, nullptr);
    EXPECT_LT(ear.measurements() - measuredBefore, measuredBefore / 2) << "only key 50 was listened to again";
    EXPECT_GT(after->factorFor(data50.get(), ratio50, false, fixture().bank.get(), fs), 0.0);
    EXPECT_NEAR(centsOff(50, tuning, after), 0.0, 0.5);
    for (int key : {37, 39, 60})
        EXPECT_EQ(after->find(fixture().keys[key].get(), tuning.keyFrequency(key) / fixture().keys[key]->designFrequency)
                      ->factor,
                  before->find(fixture().keys[key].get(), tuning.keyFrequency(key) / fixture().keys[key]->designFrequency)
                      ->factor);
    // Measured without the buff, on this board, at this rate: for nothing else.
    EXPECT_EQ(after->factorFor(data50.get(), ratio50, true, fixture().bank.get(), fs), 0.0);
    EXPECT_EQ(after->factorFor(data50.get(), ratio50, false, nullptr, fs), 0.0);
    EXPECT_EQ(after->factorFor(data50.get(), ratio50, false, fixture().bank.get(), 44100.0), 0.0);
}

TEST(EarTuner, WithTheCorrectionOffATableChangesNothing) {
    Tuning tuning;
    tuning.refresh(2.0f, 1.0f, 0.0f);
    auto table = std::make_shared<tuner::Table>();
    const double ratio = tuning.keyFrequency(38) / fixture().keys[38]->designFrequency;
    table->entries.push_back({fixture().keys[38], ratio, 0.98});
    table->board = fixture().bank;
    table->sampleRate = fs;
    EXPECT_EQ(render(38, tuning, false, table), render(38, tuning, false, nullptr));
    EXPECT_NE(render(38, tuning, true, table), render(38, tuning, true, nullptr));
}

// A further choir is tuned by ear as well, to sound where its key's table frequency and
// its own pitch put it: a 4' an octave above the key, a second 8' at its cents offset.
TEST(EarTuner, StringsOfFurtherChoirsAreTunedToTheirOwnPitch) {
    cbx::Instrument instrument = fixture().strings.instrument;
    cbx::Choir second, four;
    second.cents = 3.0;
    four.footage = 4;
    for (cbx::Choir* c : {&second, &four}) {
        c->voicing = instrument.voicing;
        c->rules = instrument.rules;
    }
    four.rules.refLengthM = 0.1775;
    instrument.choirs = {cbx::Choir{}, second, four};
    instrument.choirs[0].voicing = instrument.voicing;
    instrument.choirs[0].rules = instrument.rules;
    instrument.choirs[0].overrides = instrument.overrides;

    Tuning tuning;
    tuning.refresh(2.0f, 1.0f, 0.0f);  // A = 440 Hz, quarter-comma meantone
    const std::vector<int> keys{36, 57, 64};  // off the board's strong resonances (see above for those)
    std::vector<std::vector<std::shared_ptr<const cbx::VoiceData>>> later(2, std::vector<std::shared_ptr<const cbx::VoiceData>>(128));
    for (int c = 1; c <= 2; ++c)
        for (int key : keys)
            later[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(key)] = std::make_shared<const cbx::VoiceData>(
                cbx::analyseString(cbx::designString(instrument, c, key), fixture().strings.board, fs));
    const std::vector<std::shared_ptr<const cbx::VoiceData>> none(128);
    tuner::EarTuner ear;
    const std::shared_ptr<const tuner::Table> table =
        ear.tune({&none, &later, fixture().bank, fs, &tuning.table(), false});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entries.size(), 2 * keys.size());

    for (int c = 1; c <= 2; ++c)
        for (int key : keys) {
            const auto& data = later[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(key)];
            auto engine = std::make_unique<VoiceEngine>();
            engine->prepare(fs);
            engine->keyFrequency = [&tuning](int k) { return tuning.keyFrequency(k); };
            engine->tunerCorrection = true;
            engine->setTunerTable(table);
            engine->setBoardBank(fixture().bank);
            engine->render(nullptr, 0, 0, 1.0f);
            engine->noteOn(key, data, c);
            const std::vector<float> out = builtin::renderSeconds(*engine, 0.9);
            const double expected = tuning.keyFrequency(key) * data->pitchFactor;
            const double measured = spectrum::peakFrequency(out, static_cast<std::size_t>(0.05 * fs),
                                                            static_cast<std::size_t>(0.8 * fs), expected, 40.0, fs);
            EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 0.5) << "choir " << c << " key " << key;
        }
}
