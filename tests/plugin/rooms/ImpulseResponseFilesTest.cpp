// Impulse-response files through the processor, read as sox writes them (the fixtures
// come from tools/generate/make-ir-fixtures.sh): WAV with 16 and 24 bits and float, AIFF and FLAC,
// at 44.1 and 96 kHz, mono and stereo. The wet signal is measured on the output itself:
// with the ambient reverb muted, out = tanh(dry + k conv), so atanh of the output minus
// atanh of the same notes with the convolution muted is k times the convolution's output.
// The reader is chosen by the file's content, so names and extensions do not matter; files
// with samples that no recording holds (NaN, infinities, garbage floats) are refused like
// files that do not decode.

#include "FloatRoomFixture.h"
#include "ProcessorHarness.h"
#include "rooms/ResponsePreparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using harness::Event;
using harness::Host;
using harness::on;
using harness::off;
using harness::rms;
using harness::setParameter;

namespace {

constexpr int length = 12000;     // 0.25 s at 48 kHz
constexpr float convGain = 2.5f;  // 10 x the default mix of 0.25

using fixtures::fixture;

const std::vector<Event>& notes()
{
    static const std::vector<Event> events{{0, on(60)}, {700, on(67)}, {2500, on(43)}, {5000, off(60)}};
    return events;
}

struct Rendered {
    juce::AudioBuffer<float> out;
    int irSize = 0;
    int loadedRoom = -1;
};

// The notes with the ambient reverb muted; with `file` the convolution plays it, without
// one the convolution is muted too (the dry reference).
Rendered render(const juce::File& file, float preDelayMs = 10.0f)
{
    Host host;
    DulvaneSingleProcessor& p = *host.processor;
    setParameter(p, "ambMute", 1.0f);
    setParameter(p, "convPre", preDelayMs);
    if (file == juce::File()) {
        setParameter(p, "convMute", 1.0f);
    } else {
        p.setImpulseResponseFile(file);
        setParameter(p, "convRoom", 4.0f);
    }
    host.prepare();
    p.takeUpImpulseResponseNow();
    Rendered r;
    r.irSize = p.convolution.getCurrentIRSize();
    r.loadedRoom = p.loadedRoom;
    r.out = host.render(length, notes());
    return r;
}

// atanh(out) - atanh(reference): the convolution's share of the output, times its gain.
juce::AudioBuffer<float> wet(const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& reference)
{
    juce::AudioBuffer<float> w(2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            w.setSample(c, i, std::atanh(out.getSample(c, i)) - std::atanh(reference.getSample(c, i)));
    return w;
}

const juce::AudioBuffer<float>& dryReference()
{
    static const Rendered reference = render(juce::File());
    return reference.out;
}

double rmsDifference(const juce::AudioBuffer<float>& a, int ca, const juce::AudioBuffer<float>& b, int cb)
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i) {
        const double d = static_cast<double>(a.getSample(ca, i)) - b.getSample(cb, i);
        sum += d * d;
    }
    return std::sqrt(sum / length);
}

}  // namespace

TEST(ImpulseResponseFiles, TheClickGivesTheDrySignalBackAtThePreDelay)
{
    // The click is one full-scale sample between 10 ms of silence: trimmed to that sample
    // and normalised to 0.125, it passes the pre-delayed dry signal at 0.125 x the gain.
    const auto& reference = dryReference();
    for (const auto& [preDelayMs, delay] : {std::pair{0.0f, 0}, {10.0f, 480}, {100.0f, 4800}}) {
        const Rendered r = render(fixture("click-48k-mono.wav"), preDelayMs);
        EXPECT_EQ(r.loadedRoom, 4);
        EXPECT_EQ(r.irSize, 1);
        const auto w = wet(r.out, reference);
        float worst = 0.0f, largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i) {
                const float dry = i >= delay ? std::atanh(reference.getSample(c, i - delay)) : 0.0f;
                worst = std::max(worst, std::abs(w.getSample(c, i) - convGain * 0.125f * dry));
                largest = std::max(largest, std::abs(dry));
            }
        EXPECT_GT(largest, 0.05f);
        EXPECT_LT(worst, 2e-4f * largest) << preDelayMs << " ms";
    }
}

TEST(ImpulseResponseFiles, EveryFormatRateAndLayoutReadsAsTheSameRoom)
{
    struct Group {
        const char* reference;  // the float file every other format was converted from
        std::vector<const char*> others;
        bool stereo;
    };
    const std::vector<Group> groups{
        {"room-44k1-stereo-float.wav",
         {"room-44k1-stereo-16.wav", "room-44k1-stereo-24.wav", "room-44k1-stereo.aiff", "room-44k1-stereo.flac",
          "room-44k1-stereo-float.aifc"},
         true},
        {"room-96k-mono-float.wav",
         {"room-96k-mono-16.wav", "room-96k-mono-24.wav", "room-96k-mono.aiff", "room-96k-mono.flac"},
         false},
        {"room-44k1-mono-24.wav", {}, false},
        {"room-96k-stereo.flac", {}, true},
    };
    const auto& reference = dryReference();

    for (const auto& group : groups) {
        const Rendered first = render(fixture(group.reference));
        const auto expected = wet(first.out, reference);
        std::vector<const char*> files{group.reference};
        files.insert(files.end(), group.others.begin(), group.others.end());
        for (const char* name : files) {
            SCOPED_TRACE(name);
            const Rendered r = name == group.reference ? first : render(fixture(name));
            EXPECT_EQ(r.loadedRoom, 4);
            // 0.1 s at 48 kHz after resampling, less the faded end that falls below -80 dB.
            EXPECT_GT(r.irSize, 4300);
            EXPECT_LE(r.irSize, 4801);

            const auto w = wet(r.out, reference);
            const double level = rms(w, 0, 0, length);
            EXPECT_GT(level, 1e-3);
            for (int c = 0; c < 2; ++c)
                EXPECT_LT(rmsDifference(w, c, expected, c), 2e-3 * level) << "channel " << c;
            // The strings sound the same on both sides: only a stereo room makes the
            // two wet channels differ.
            const double sides = rmsDifference(w, 0, w, 1);
            if (group.stereo)
                EXPECT_GT(sides, 0.1 * level);
            else
                EXPECT_EQ(sides, 0.0);
        }
    }
}

TEST(ImpulseResponseFiles, AFileThatDoesNotDecodeCountsAsLoadedAndNothingBreaks)
{
    const juce::TemporaryFile text(".wav"), truncated(".wav"), empty(".flac");
    ASSERT_TRUE(text.getFile().replaceWithText("this is not a sound"));
    juce::MemoryBlock wav;
    ASSERT_TRUE(fixture("room-44k1-stereo-24.wav").loadFileAsData(wav));
    ASSERT_TRUE(truncated.getFile().replaceWithData(wav.getData(), 60));  // a header, no data
    ASSERT_TRUE(empty.getFile().create());

    for (const auto* file : {&text, &truncated, &empty}) {
        SCOPED_TRACE(file->getFile().getFileName());
        const Rendered r = render(file->getFile());
        EXPECT_EQ(r.loadedRoom, 4);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i) {
                const float s = r.out.getSample(c, i);
                ASSERT_TRUE(std::isfinite(s));
                ASSERT_LE(std::abs(s), 1.0f);
            }
    }
}

TEST(ImpulseResponseFiles, ANewFileReplacesTheOneThatPlays)
{
    Host host;
    DulvaneSingleProcessor& p = *host.processor;
    p.setImpulseResponseFile(fixture("room-96k-mono-24.wav"));
    setParameter(p, "convRoom", 4.0f);
    host.prepare(false);
    p.takeUpImpulseResponseNow();
    EXPECT_GT(p.convolution.getCurrentIRSize(), 4300);
    const int loads = p.responsesLoaded;

    p.setImpulseResponseFile(fixture("click-48k-mono.wav"));
    EXPECT_EQ(p.loadedRoom, -1);
    p.takeUpImpulseResponseNow();
    EXPECT_EQ(p.loadedRoom, 4);
    EXPECT_EQ(p.responsesLoaded, loads + 1);
    EXPECT_EQ(p.convolution.getCurrentIRSize(), 1);

    // While the file is chosen, every request reads it again.
    p.irDirty = true;
    p.handleAsyncUpdate();
    EXPECT_EQ(p.responsesLoaded, loads + 2);
}

TEST(ImpulseResponseFiles, TheReaderFollowsTheContentNotTheName)
{
    // Good files under names that do not tell (or mislead about) their format, and damaged
    // ones under the same names, still refused.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("dulvane-ir-names", {}, false);
    ASSERT_TRUE(folder.createDirectory());
    struct Case {
        const char* source;  // a fixture, or null for a text file
        const char* name;
        int channels;        // 0: refused
        double rate;
    };
    const std::vector<Case> cases{
        {"room-44k1-stereo-24.wav", "room", 2, 44100.0},
        {"room-44k1-stereo-float.aifc", "room.aifc", 2, 44100.0},
        {"room-96k-mono.flac", "room.wav", 1, 96000.0},
        {"room-96k-mono.aiff", "room.flac", 1, 96000.0},
        {"room-44k1-stereo-float.wav", "room.aif", 2, 44100.0},
        {nullptr, "notes", 0, 0.0},
        {nullptr, "notes.aifc", 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile(c.name);
        if (c.source != nullptr) {
            ASSERT_TRUE(fixture(c.source).copyFileTo(file));
        } else {
            ASSERT_TRUE(file.replaceWithText("this is not a sound"));
        }
        juce::String problem;
        const auto read = readImpulseResponseFile(file, &problem);
        ASSERT_EQ(read.has_value(), c.channels > 0) << problem;
        if (read) {
            EXPECT_EQ(read->samples.getNumChannels(), c.channels);
            EXPECT_EQ(read->sampleRate, c.rate);
            EXPECT_TRUE(problem.isEmpty());
        } else {
            EXPECT_EQ(problem, responseProblem::notAudio);
        }
        file.deleteFile();
    }
    // A WAV file cut after its header, named without an extension, is refused too.
    juce::MemoryBlock wav;
    ASSERT_TRUE(fixture("room-44k1-stereo-24.wav").loadFileAsData(wav));
    const auto truncated = folder.getChildFile("cut");
    ASSERT_TRUE(truncated.replaceWithData(wav.getData(), 60));
    EXPECT_FALSE(readImpulseResponseFile(truncated).has_value());
    folder.deleteRecursively();
}

TEST(ImpulseResponseFiles, AFileWithSamplesNoRecordingHoldsKeepsTheRoomThatPlays)
{
    // A generated room plays; then a float file is chosen with one sample in the part that
    // trimming keeps replaced. One NaN there used to make every output sample NaN, dry
    // signal included, even with the convolution muted. Such a file is refused as one that
    // does not decode, the room that was playing stays, and the loader says why.
    const auto renderAfter = [](const juce::File& file, juce::String& problem) {
        Host host;
        DulvaneSingleProcessor& p = *host.processor;
        setParameter(p, "ambMute", 1.0f);
        setParameter(p, "convRoom", 3.0f);
        host.prepare();
        p.takeUpImpulseResponseNow();
        EXPECT_EQ(p.convolution.getCurrentIRSize(), 37800);  // "Panelled chamber"
        if (file != juce::File()) {
            p.setImpulseResponseFile(file);
            setParameter(p, "convRoom", 4.0f);
            p.takeUpImpulseResponseNow();
            EXPECT_EQ(p.loadedRoom, 4);
        }
        problem = p.takeImpulseResponseProblem();
        Rendered r;
        r.irSize = p.convolution.getCurrentIRSize();
        r.out = host.render(length, notes());
        return r;
    };
    juce::String problem;
    const Rendered room = renderAfter(juce::File(), problem);
    EXPECT_TRUE(problem.isEmpty());

    const juce::TemporaryFile damaged("damaged.wav");
    const float inf = std::numeric_limits<float>::infinity();
    for (const float value : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.3e38f, -2.0e6f}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(fixtures::writeFloatRoomWithSample(damaged.getFile(), value));
        const Rendered r = renderAfter(damaged.getFile(), problem);
        EXPECT_EQ(r.irSize, 37800);
        EXPECT_EQ(harness::maxDifference(r.out, room.out), 0.0f);  // the room, sample for sample
        EXPECT_EQ(problem, damaged.getFile().getFileName() + " " + responseProblem::badSamples
                               + ". The room that was playing stays.");
        EXPECT_EQ(readImpulseResponseFile(damaged.getFile()).has_value(), false);
    }

    // Float files may be louder than full scale: up to 10^6 they are rooms like any other.
    ASSERT_TRUE(fixtures::writeFloatRoomWithSample(damaged.getFile(), 5.0e5f));
    const Rendered loud = renderAfter(damaged.getFile(), problem);
    EXPECT_TRUE(problem.isEmpty()) << problem;
    EXPECT_NE(loud.irSize, 37800);
}
