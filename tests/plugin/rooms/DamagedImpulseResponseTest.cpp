// Impulse-response files with damaged headers, as the fuzzer made them: they are refused
// or played cut short, never left to stall the message thread, to overflow a length or
// to ask for gigabytes.

#include "rooms/AiffRecordCheck.h"
#include "rooms/ChunkLengthCheck.h"
#include "rooms/ResponsePreparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

juce::File fixture(const char* name)
{
    return juce::File(DULVANE_FIXTURES_DIR).getChildFile(name);
}

// A file of a container: its header (tag, length written little- or big-endian, form),
// then the given chunks as they stand.
juce::MemoryBlock container(const char* tag, const char* form, const juce::MemoryBlock& chunks, bool bigEndian)
{
    juce::MemoryOutputStream out;
    out.write(tag, 4);
    const int length = static_cast<int>(4 + chunks.getSize());
    bigEndian ? out.writeIntBigEndian(length) : out.writeInt(length);
    out.write(form, 4);
    out << chunks;
    return out.getMemoryBlock();
}

juce::MemoryBlock aiff(const juce::MemoryBlock& chunks)
{
    return container("FORM", "AIFF", chunks, true);
}

// A MARK or COMT chunk of `length` bytes that starts with a record count of `records`.
juce::MemoryBlock recordChunk(const char* type, int records, int length)
{
    juce::MemoryOutputStream out;
    out.write(type, 4);
    out.writeIntBigEndian(length);
    out.writeShortBigEndian(static_cast<short>(records));
    out.writeRepeatedByte(0, static_cast<size_t>(length - 2));
    return out.getMemoryBlock();
}

bool fits(const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream(bytes, false);
    return aiffRecordCountsFit(stream);
}

juce::MemoryBlock wav(const juce::MemoryBlock& chunks)
{
    return container("RIFF", "WAVE", chunks, false);
}

// A chunk that claims `claimed` bytes and holds `held` of them; its length is written
// little-endian for WAV, big-endian for AIFF.
juce::MemoryBlock chunk(const char* type, juce::uint32 claimed, size_t held, bool bigEndian)
{
    juce::MemoryOutputStream out;
    out.write(type, 4);
    bigEndian ? out.writeIntBigEndian(static_cast<int>(claimed)) : out.writeInt(static_cast<int>(claimed));
    out.writeRepeatedByte(0, held);
    return out.getMemoryBlock();
}

juce::MemoryBlock wavChunk(const char* type, juce::uint32 claimed, size_t held)
{
    return chunk(type, claimed, held, false);
}

juce::MemoryBlock aiffChunk(const char* type, juce::uint32 claimed, size_t held)
{
    return chunk(type, claimed, held, true);
}

juce::MemoryBlock joined(std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& part : parts)
        all.append(part.getData(), part.getSize());
    return all;
}

bool lengthsFit(const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream(bytes, false);
    return chunkLengthsFit(stream);
}

}  // namespace

TEST(DamagedImpulseResponse, MetadataChunksMustFitTheFile)
{
    // The fuzzer's files in small: a WAV inst chunk of a few bytes claiming 4,211,109,222
    // made the framework's reader ask for 4.2 GB before reading it, an AIFF INST chunk
    // 2.9 GB.
    const juce::MemoryBlock fmt = wavChunk("fmt ", 16, 16);
    EXPECT_FALSE(lengthsFit(wav(joined({wavChunk("inst", 0xfb006d66u, 40), wavChunk("data", 8, 8)}))));
    EXPECT_FALSE(lengthsFit(wav(joined({fmt, wavChunk("smpl", 100, 60), wavChunk("data", 8, 8)}))));
    // Behind the sound data too: the reader goes on to the chunks after it.
    EXPECT_FALSE(lengthsFit(wav(joined({fmt, wavChunk("data", 8, 8), wavChunk("LIST", 4096, 12)}))));
    // A recording cut short claims more sound than is there: that one is read.
    EXPECT_TRUE(lengthsFit(wav(joined({fmt, wavChunk("data", 1 << 20, 64)}))));
    EXPECT_TRUE(lengthsFit(wav(joined({fmt, wavChunk("cue ", 28, 28), wavChunk("data", 8, 8)}))));
    const juce::MemoryBlock comm = aiffChunk("COMM", 18, 18);
    EXPECT_FALSE(lengthsFit(aiff(joined({comm, aiffChunk("INST", 0xafb0e6b0u, 20), aiffChunk("SSND", 16, 16)}))));
    EXPECT_FALSE(lengthsFit(aiff(joined({comm, aiffChunk("SSND", 16, 16), aiffChunk("APPL", 600, 30)}))));
    EXPECT_TRUE(lengthsFit(aiff(joined({comm, aiffChunk("SSND", 1 << 20, 64)}))));

    for (const char* name : {"click-48k-mono.wav", "room-44k1-stereo-24.wav", "room-96k-mono-float.wav",
                             "room-96k-mono.aiff", "room-44k1-stereo.aiff", "room-44k1-stereo-float.aifc",
                             "room-96k-mono.flac"}) {
        SCOPED_TRACE(name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(fixture(name).loadFileAsData(bytes));
        EXPECT_TRUE(lengthsFit(bytes));
    }

    // The whole file is refused, before the framework's reader sees it.
    const juce::MemoryBlock hostile = wav(joined({wavChunk("inst", 0xfb006d66u, 40), wavChunk("data", 8, 8)}));
    const juce::TemporaryFile file(".wav");
    ASSERT_TRUE(file.getFile().replaceWithData(hostile.getData(), hostile.getSize()));
    EXPECT_FALSE(readImpulseResponseFile(file.getFile()).has_value());
}

TEST(DamagedImpulseResponse, AiffRecordCountsMustFitTheirChunks)
{
    // The fuzzer's file, cut down: one comment chunk of 26 bytes claiming 17,999 comments
    // kept the framework's reader busy for seconds.
    EXPECT_FALSE(fits(aiff(recordChunk("COMT", 0x464f, 26))));
    EXPECT_FALSE(fits(aiff(recordChunk("MARK", 65535, 2))));
    // A length that claims 16 MB for the records, in a file that ends after a few bytes.
    juce::MemoryBlock claims = recordChunk("COMT", 65535, 26);
    juce::ByteOrder::bigEndian24BitToChars(0xffffff, static_cast<char*>(claims.getData()) + 5);
    EXPECT_FALSE(fits(aiff(claims)));
    // The smallest records that do fit: three comments or markers of 8 bytes.
    EXPECT_TRUE(fits(aiff(recordChunk("COMT", 3, 26))));
    EXPECT_TRUE(fits(aiff(recordChunk("MARK", 3, 26))));
    // A bad count behind other chunks is found as well.
    juce::MemoryBlock chunks = recordChunk("COMT", 1, 10);
    const juce::MemoryBlock marks = recordChunk("MARK", 1000, 100);
    chunks.append(marks.getData(), marks.getSize());
    EXPECT_FALSE(fits(aiff(chunks)));

    // Real files of every kind pass.
    for (const char* name : {"room-96k-mono.aiff", "room-44k1-stereo.aiff", "click-48k-mono.wav", "room-96k-mono.flac"}) {
        SCOPED_TRACE(name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(fixture(name).loadFileAsData(bytes));
        EXPECT_TRUE(fits(bytes));
    }
}

TEST(DamagedImpulseResponse, AnAiffWithImpossibleCommentsIsNotRead)
{
    // The sound file's own chunks, then a comment chunk claiming 65,535 comments in 2 bytes.
    juce::MemoryBlock sound;
    ASSERT_TRUE(fixture("room-96k-mono.aiff").loadFileAsData(sound));
    juce::MemoryBlock chunks(static_cast<const char*>(sound.getData()) + 12, sound.getSize() - 12);
    const juce::MemoryBlock bad = recordChunk("COMT", 65535, 2);
    chunks.append(bad.getData(), bad.getSize());
    const juce::MemoryBlock bytes = aiff(chunks);

    const juce::TemporaryFile file(".aiff");
    ASSERT_TRUE(file.getFile().replaceWithData(bytes.getData(), bytes.getSize()));
    EXPECT_FALSE(readImpulseResponseFile(file.getFile()).has_value());
    EXPECT_TRUE(readImpulseResponseFile(fixture("room-96k-mono.aiff")).has_value());
}

TEST(DamagedImpulseResponse, AHeaderClaimingThousandsOfChannelsIsNotRead)
{
    // Found by the fuzzer: 11,521 channels of 24 bits make a frame larger than the AIFF
    // reader's buffer, and its reading loop never ended.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(fixture("room-96k-mono.aiff").loadFileAsData(bytes));
    auto* data = static_cast<unsigned char*>(bytes.getData());
    bool patched = false;
    for (size_t i = 12; i + 10 <= bytes.getSize() && !patched; ++i)
        if (std::memcmp(data + i, "COMM", 4) == 0) {
            data[i + 8] = 0x2d;  // the channel count, big-endian
            data[i + 9] = 0x01;
            patched = true;
        }
    ASSERT_TRUE(patched);
    const juce::TemporaryFile file(".aiff");
    ASSERT_TRUE(file.getFile().replaceWithData(bytes.getData(), bytes.getSize()));
    EXPECT_FALSE(readImpulseResponseFile(file.getFile()).has_value());
}

// A plain PCM WAV (a 16-byte format chunk) of 24-bit samples: channel 0 an impulse of
// half scale at frame 0, channel 1 a quarter scale at frame 1, every other channel a
// small constant, as a many-channel response set holds one response per channel.
static juce::MemoryBlock manyChannelWav(int channels, int frames)
{
    juce::MemoryOutputStream format;
    format.write("fmt ", 4);
    format.writeInt(16);
    format.writeShort(1);  // PCM
    format.writeShort(static_cast<short>(channels));
    format.writeInt(48000);
    format.writeInt(48000 * channels * 3);
    format.writeShort(static_cast<short>(channels * 3));
    format.writeShort(24);
    juce::MemoryOutputStream data;
    data.write("data", 4);
    data.writeInt(frames * channels * 3);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const int value = c == 0 ? (f == 0 ? 0x400000 : 0) : c == 1 ? (f == 1 ? 0x200000 : 0) : 0x100;
            data.writeByte(static_cast<char>(value & 0xff));
            data.writeByte(static_cast<char>((value >> 8) & 0xff));
            data.writeByte(static_cast<char>((value >> 16) & 0xff));
        }
    return wav(joined({format.getMemoryBlock(), data.getMemoryBlock()}));
}

// The reader's limit is the size of one frame, not a number of channels: 720 channels
// (a public head-related set's layout) and the largest frame the framework reads play
// their first two channels; one channel more than that is refused.
TEST(DamagedImpulseResponse, ManyChannelsPlayTheirFirstTwoUpToTheLargestReadableFrame)
{
    const struct {
        int channels;
        bool plays;
    } cases[] = {{720, true}, {1920, true}, {1921, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const auto bytes = manyChannelWav(c.channels, 512);
        const juce::TemporaryFile file(".wav");
        ASSERT_TRUE(file.getFile().replaceWithData(bytes.getData(), bytes.getSize()));
        juce::String problem;
        const auto response = readImpulseResponseFile(file.getFile(), &problem);
        ASSERT_EQ(response.has_value(), c.plays) << problem;
        if (!c.plays) {
            EXPECT_EQ(problem, responseProblem::notAudio);
            continue;
        }
        ASSERT_EQ(response->samples.getNumChannels(), 2);
        ASSERT_EQ(response->samples.getNumSamples(), 512);
        EXPECT_FLOAT_EQ(response->samples.getSample(0, 0), 0.5f);
        EXPECT_FLOAT_EQ(response->samples.getSample(1, 1), 0.25f);
        EXPECT_FLOAT_EQ(response->samples.getSample(0, 1), 0.0f);
        EXPECT_FLOAT_EQ(response->samples.getSample(1, 0), 0.0f);
    }
}

TEST(DamagedImpulseResponse, AFileClaimingOneHertzIsCutAtTheLongestResponse)
{
    // 1000 samples "at 1 Hz" last 1000 s: 48 million samples at 48 kHz, past the longest
    // response (a longer file at that rate overflowed the length arithmetic).
    juce::AudioBuffer<float> recorded(1, 1000);
    juce::Random random(7);
    for (int i = 0; i < recorded.getNumSamples(); ++i)
        recorded.setSample(0, i, random.nextFloat() - 0.5f);
    const auto response = conditionResponse(recorded, 1.0, 48000.0, false);
    ASSERT_EQ(response.getNumSamples(), longestResponseSamples);
    for (int i = 0; i < response.getNumSamples(); i += 4099)
        ASSERT_TRUE(std::isfinite(response.getSample(0, i)));
}
