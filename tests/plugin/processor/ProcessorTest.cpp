// The processor's render loop as a host drives it: MIDI dispatch, event positions, the
// pedal, mono output, the tone filter, the limiter, block sizes and re-preparation.

#include "processor/ToneFilter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using harness::Event;
using harness::Host;
using harness::maxDifference;
using harness::off;
using harness::on;
using harness::pedal;
using harness::rms;

namespace {

constexpr int second = 48000;

bool silent(const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        if (b.getMagnitude(c, 0, b.getNumSamples()) != 0.0f)
            return false;
    return true;
}

juce::AudioBuffer<float> play(const std::vector<Event>& events, long long samples, int block = 512)
{
    Host host(48000.0, block);
    host.prepare();
    return host.render(samples, events);
}

}  // namespace

TEST(Processor, DescribesItselfToTheHost)
{
    DulvaneSingleProcessor p;
    EXPECT_EQ(p.getName().toStdString(), "Dulvane Single");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);

    DulvaneSingleProcessor::BusesLayout layout;
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.isBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE(p.isBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
}

TEST(Processor, AStruckKeySoundsAndAKeyOutsideTheCompassDoesNot)
{
    const auto struck = play({{0, on(69)}, {second / 2, off(69)}}, second);
    EXPECT_GT(rms(struck, 0, 0, second / 4), 1e-3);
    EXPECT_GT(rms(struck, 1, 0, second / 4), 1e-3);

    // Key 20 lies below the compass (31 .. 88): its note-on and note-off do nothing.
    EXPECT_TRUE(silent(play({{0, on(20)}, {1000, off(20)}}, second / 4)));
}

TEST(Processor, BeforePrepareOrWithoutSamplesTheBlockIsClearedAndNothingElse)
{
    DulvaneSingleProcessor p;
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample(0, i, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent(on(69), 0);
    p.processBlock(buffer, midi);
    EXPECT_TRUE(silent(buffer));

    juce::AudioBuffer<float> empty(2, 0);
    p.processBlock(empty, midi);  // no samples: nothing to do, and no crash
}

TEST(Processor, NotesBeforeTheFirstBuildStaySilentAfterItArrives)
{
    Host host;
    StringBank& bank = host.processor->bank;
    {
        // Holding the bank's lock keeps its thread from taking the request, so the first
        // block certainly runs before any build exists.
        const juce::ScopedLock heldOff(bank.lock);
        host.prepare(false);
        ASSERT_EQ(bank.latest.load(), nullptr);
        const auto early = host.render(512, {{0, on(60)}, {10, on(64)}});
        EXPECT_TRUE(silent(early));
    }
    ASSERT_TRUE(harness::waitForBuild(bank));
    EXPECT_TRUE(silent(host.render(second / 2)));

    // A note struck now sounds.
    EXPECT_GT(rms(host.render(second / 4, {{0, on(60)}}), 0, 0, second / 4), 1e-3);
}

TEST(Processor, VelocityAndChannelDoNotMatterAndVelocityZeroReleases)
{
    const auto reference = play({{100, on(57, 1, 100)}, {second / 4, off(57, 1)}}, second / 2);
    const auto otherChannel = play({{100, on(57, 9, 100)}, {second / 4, off(57, 9)}}, second / 2);
    const auto otherVelocity = play({{100, on(57, 1, 12)}, {second / 4, off(57, 1)}}, second / 2);
    const auto velocityZero = play({{100, on(57, 1, 100)}, {second / 4, on(57, 3, 0)}}, second / 2);
    const auto held = play({{100, on(57, 1, 100)}}, second / 2);

    EXPECT_EQ(maxDifference(reference, otherChannel), 0.0f);
    EXPECT_EQ(maxDifference(reference, otherVelocity), 0.0f);
    EXPECT_EQ(maxDifference(reference, velocityZero), 0.0f);
    // ...and the release really damps: the held string rings on much louder.
    EXPECT_GT(rms(held, 0, second / 2 - 4800, 4800), 10.0 * rms(reference, 0, second / 2 - 4800, 4800));
}

TEST(Processor, EventsBeyondTheBlockOrBeforeItAreClampedToItsEdges)
{
    // One 512-sample block: a note-on at 700 is dispatched after the whole block, so it
    // sounds exactly like a note-on at the start of the next block...
    Host late;
    late.prepare();
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(on(64), 700);
    late.processor->processBlock(buffer, midi);
    EXPECT_TRUE(silent(buffer));
    const auto lateTail = late.render(4096);

    Host onTime;
    onTime.prepare();
    onTime.render(512);
    const auto onTimeTail = onTime.render(4096, {{0, on(64)}});
    EXPECT_EQ(maxDifference(lateTail, onTimeTail), 0.0f);
    EXPECT_GT(rms(lateTail, 0, 0, 4096), 1e-3);

    // ...and one at a negative position is dispatched before any rendering.
    Host early;
    early.prepare();
    midi.clear();
    midi.addEvent(on(64), -30);
    early.processor->processBlock(buffer, midi);
    Host atZero;
    atZero.prepare();
    const auto zero = atZero.render(512, {{0, on(64)}});
    EXPECT_EQ(maxDifference(buffer, zero), 0.0f);
}

TEST(Processor, SustainPedalDownFrom64)
{
    const std::vector<Event> noPedal{{0, on(60)}, {second / 10, off(60)}};
    auto withPedal = [&](int value) {
        auto events = noPedal;
        events.insert(events.begin(), Event{0, pedal(value)});
        return play(events, second);
    };
    const auto released = play(noPedal, second);
    const auto value63 = withPedal(63);
    const auto value64 = withPedal(64);

    EXPECT_EQ(maxDifference(released, value63), 0.0f);
    const int late = second - 9600;
    EXPECT_GT(rms(value64, 0, late, 9600), 10.0 * rms(released, 0, late, 9600));

    // Lifting the pedal damps the released key but not the one still held.
    const auto lifted = play({{0, pedal(127)}, {0, on(48)}, {0, on(72)}, {4800, off(48)}, {9600, pedal(0)}},
                             second);
    const auto heldOnly = play({{0, on(72)}}, second);
    const auto releasedOnly = play({{0, pedal(127)}, {0, on(48)}, {4800, off(48)}, {9600, pedal(0)}}, second);
    EXPECT_LT(rms(releasedOnly, 0, late, 9600), 0.1 * rms(heldOnly, 0, late, 9600));
    EXPECT_GT(rms(lifted, 0, late, 9600), 0.5 * rms(heldOnly, 0, late, 9600));
}

TEST(Processor, MonoOutputWritesOneChannelWithTheStereoLeftSignal)
{
    const std::vector<Event> events{{0, on(55)}, {300, on(67)}, {second / 3, off(55)}};
    const auto stereo = play(events, second / 2);

    Host mono(48000.0, 512, 1);
    mono.prepare();
    ASSERT_EQ(mono.processor->getTotalNumOutputChannels(), 1);
    const auto single = mono.render(second / 2, events);
    ASSERT_EQ(single.getNumChannels(), 1);
    float worst = 0.0f;
    for (int i = 0; i < single.getNumSamples(); ++i)
        worst = std::max(worst, std::abs(single.getSample(0, i) - stereo.getSample(0, i)));
    EXPECT_LT(worst, 1e-6f);
    EXPECT_GT(rms(single, 0, 0, second / 4), 1e-3);
}

TEST(Processor, ChannelsBeyondTheSecondStaySilent)
{
    Host host;
    host.prepare();
    juce::AudioBuffer<float> buffer(3, 512);
    for (int c = 0; c < 3; ++c)
        buffer.clear(c, 0, 512);
    buffer.setSample(2, 10, 0.7f);
    juce::MidiBuffer midi;
    midi.addEvent(on(60), 0);
    host.processor->processBlock(buffer, midi);
    EXPECT_GT(buffer.getMagnitude(0, 0, 512), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(2, 0, 512), 0.0f);
}

TEST(Processor, ToneCutoffAndBypass)
{
    EXPECT_FLOAT_EQ(toneFilter::cutoffHz(0.0f), 1500.0f);
    EXPECT_NEAR(toneFilter::cutoffHz(0.5f), 5408.3f, 0.1f);
    EXPECT_NEAR(toneFilter::cutoffHz(1.0f), 19500.0f, 0.1f);
    EXPECT_TRUE(toneFilter::engaged(0.998f));
    EXPECT_FALSE(toneFilter::engaged(0.999f));
    EXPECT_NEAR(toneFilter::coefficient(0.0f, 48000.0), 1.0f - std::exp(-2.0f * 3.14159265f * 1500.0f / 48000.0f), 1e-6f);

    // The filter runs before the limiter: undoing the limiter on the open-tone output and
    // filtering that gives the output at tone 0 (and at 0.5).
    const std::vector<Event> events{{0, on(76)}, {200, on(52)}};
    auto renderAt = [&](float tone) {
        Host host;
        harness::setParameter(*host.processor, "tone", tone);
        host.prepare();
        return host.render(second / 4, events);
    };
    const auto open = renderAt(1.0f);
    EXPECT_EQ(maxDifference(open, renderAt(0.999f)), 0.0f);
    for (const float tone : {0.0f, 0.5f}) {
        const auto filtered = renderAt(tone);
        const float alpha = toneFilter::coefficient(tone, 48000.0);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c) {
            float state[2] = {0.0f, 0.0f};
            for (int i = 0; i < open.getNumSamples(); ++i) {
                float x = std::atanh(open.getSample(c, i));
                toneFilter::process(&x, 1, alpha, state);
                worst = std::max(worst, std::abs(std::tanh(x) - filtered.getSample(c, i)));
            }
        }
        EXPECT_LT(worst, 1e-5f) << "tone " << tone;
        EXPECT_LT(rms(filtered, 0, 0, second / 4), rms(open, 0, 0, second / 4)) << "tone " << tone;
    }
}

TEST(Processor, OutputNeverLeavesPlusMinusOne)
{
    Host host;
    harness::setParameter(*host.processor, "volume", 1.0f);
    host.prepare();
    std::vector<Event> events{{0, pedal(127)}};
    for (int key = 31; key <= 88; ++key)
        events.push_back({(key - 31) * 37, on(key)});
    const auto out = host.render(second, events);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i) {
            const float s = out.getSample(c, i);
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::abs(s));
        }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.1f);
}

TEST(Processor, ABlockLongerThanPreparedIsProcessedWhole)
{
    const std::vector<Event> events{{0, on(60)}, {1000, on(67)}, {3000, off(60)}};
    Host small(48000.0, 64);
    small.prepare();
    juce::AudioBuffer<float> big(2, 4096);
    juce::MidiBuffer midi;
    for (const auto& e : events)
        midi.addEvent(e.message, static_cast<int>(e.sample));
    small.processor->processBlock(big, midi);
    EXPECT_GE(small.processor->dryBuffer.getNumSamples(), 4096);

    // The same notes in blocks of the prepared size sound the same.
    const auto reference = play(events, 4096, 64);
    EXPECT_LT(maxDifference(big, reference), 1e-5f);
    EXPECT_GT(rms(big, 0, 0, 4096), 1e-3);
}

TEST(Processor, PreparingTwiceAtTheSameRateDoesNotRebuild)
{
    Host host;
    host.prepare();
    StringBank& bank = host.processor->bank;
    const auto first = bank.latest.load();
    const int generation = bank.generation.load();

    host.processor->prepareToPlay(48000.0, 512);
    EXPECT_EQ(bank.generation.load(), generation);
    EXPECT_FALSE(bank.building.load());
    EXPECT_EQ(bank.latest.load(), first);
    EXPECT_GT(rms(host.render(second / 4, {{0, on(60)}}), 0, 0, second / 4), 1e-3);

    host.processor->prepareToPlay(44100.0, 512);
    EXPECT_EQ(bank.generation.load(), generation + 1);
    ASSERT_TRUE(harness::waitForBuild(bank));
    EXPECT_NE(bank.latest.load(), first);
}

TEST(Processor, InstrumentFilesLoadOrFailWithTheReadersMessage)
{
    DulvaneSingleProcessor p;
    EXPECT_TRUE(p.instrumentPath.isEmpty());

    const juce::TemporaryFile good(".json");
    ASSERT_TRUE(good.getFile().replaceWithText(R"({"format": 1, "name": "Small", "rules": {"lowNote": 60, "highNote": 64}})"));
    juce::String error;
    ASSERT_TRUE(p.loadInstrumentFile(good.getFile(), error)) << error;
    EXPECT_EQ(p.instrumentPath, good.getFile().getFullPathName());
    {
        const juce::ScopedLock sl(p.bank.lock);
        EXPECT_EQ(p.bank.instrument.name, "Small");
        EXPECT_EQ(p.bank.sourcePath, good.getFile().getFullPathName());
    }

    const juce::TemporaryFile bad(".json");
    ASSERT_TRUE(bad.getFile().replaceWithText("{\"format\": 1, \"name\": "));
    const int generation = p.bank.generation.load();
    EXPECT_FALSE(p.loadInstrumentFile(bad.getFile(), error));
    // The file first, then where in it: what an editor needs to find the problem.
    EXPECT_EQ(error, "instrument file " + bad.getFile().getFullPathName() +
                         ": JSON error at line 1, column 23: unexpected end");
    EXPECT_EQ(p.instrumentPath, good.getFile().getFullPathName());
    EXPECT_EQ(p.bank.generation.load(), generation);

    const auto temporaryFolder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    EXPECT_FALSE(p.loadInstrumentFile(temporaryFolder.getChildFile("no such instrument.json"), error));
    EXPECT_TRUE(error.endsWith("no such instrument.json does not exist")) << error;
    EXPECT_FALSE(p.loadInstrumentFile(temporaryFolder, error));
    EXPECT_EQ(error, "instrument file " + temporaryFolder.getFullPathName() + " is a folder, not a file");
    EXPECT_EQ(p.instrumentPath, good.getFile().getFullPathName());

    p.loadBuiltInInstrument();
    EXPECT_TRUE(p.instrumentPath.isEmpty());
    const juce::ScopedLock sl(p.bank.lock);
    EXPECT_EQ(p.bank.instrument.name, "Dulvane single");
    EXPECT_TRUE(p.bank.sourcePath.isEmpty());
}

TEST(Processor, TheEmbeddedInstrumentIsTheReadersBuiltIn)
{
    // Two embeddings of one file: the application's resource and the engine's text.
    DulvaneSingleProcessor p;
    const juce::ScopedLock sl(p.bank.lock);
    cbx::Instrument builtIn;
    std::string error;
    ASSERT_TRUE(cbx::readInstrument(cbx::builtInInstrumentText(), builtIn, error));
    EXPECT_EQ(p.bank.instrument.name, builtIn.name);
    EXPECT_EQ(p.bank.instrument.rules.lowNote, 31);
    EXPECT_EQ(p.bank.instrument.rules.highNote, 88);
    EXPECT_EQ(p.bank.instrument.overrides.size(), builtIn.overrides.size());
}
