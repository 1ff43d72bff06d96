#include "rooms/ResponsePreparation.h"

#include "rooms/AiffRecordCheck.h"
#include "rooms/ChunkLengthCheck.h"

#include <algorithm>
#include <cmath>

namespace {

juce::AudioBuffer<float> capChannels(const juce::AudioBuffer<float>& response)
{
    const int channels = std::min(response.getNumChannels(), 2);
    const int samples = response.getNumSamples();
    if (channels == 0 || samples == 0) {
        // Nothing to convolve with: a single unit sample, as the framework does.
        juce::AudioBuffer<float> unit(1, 1);
        unit.setSample(0, 0, 1.0f);
        return unit;
    }
    juce::AudioBuffer<float> result(channels, samples);
    for (int c = 0; c < channels; ++c)
        result.copyFrom(c, 0, response, c, 0, samples);
    return result;
}

// Drops what lies below -80 dB in every channel at the start and at the end.
juce::AudioBuffer<float> trimSilence(const juce::AudioBuffer<float>& response)
{
    const float threshold = juce::Decibels::decibelsToGain(-80.0f);
    const int channels = response.getNumChannels();
    const int samples = response.getNumSamples();
    int begin = samples, end = samples;  // samples to drop at each end
    for (int c = 0; c < channels; ++c) {
        const float* x = response.getReadPointer(c);
        const auto loud = [threshold](float s) { return std::abs(s) >= threshold; };
        begin = std::min(begin, static_cast<int>(std::find_if(x, x + samples, loud) - x));
        const auto last = std::find_if(std::make_reverse_iterator(x + samples), std::make_reverse_iterator(x), loud);
        end = std::min(end, static_cast<int>(last - std::make_reverse_iterator(x + samples)));
    }
    if (begin == samples) {
        juce::AudioBuffer<float> quiet(channels, 1);
        quiet.clear();
        return quiet;
    }
    const int length = std::max(1, samples - begin - end);
    juce::AudioBuffer<float> result(channels, length);
    for (int c = 0; c < channels; ++c)
        result.copyFrom(c, 0, response, c, begin, length);
    return result;
}

juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& response, double sourceRate, double targetRate)
{
    if (sourceRate == targetRate || !(sourceRate > 0.0) || !(targetRate > 0.0))
        return response;
    const double ratio = sourceRate / targetRate;
    juce::AudioBuffer<float> source = response;
    juce::MemoryAudioSource memory(source, false);
    juce::ResamplingAudioSource resampler(&memory, false, response.getNumChannels());
    // A damaged header can claim any rate, a single hertz for instance: the length is
    // worked out in double precision and cut at the longest response, so that it never
    // overflows nor asks for more memory than a long room needs.
    const double wanted = std::round(std::max(1.0, response.getNumSamples() / ratio));
    const int length = static_cast<int>(std::min(wanted, static_cast<double>(longestResponseSamples)));
    resampler.setResamplingRatio(ratio);
    resampler.prepareToPlay(length, sourceRate);
    juce::AudioBuffer<float> result(response.getNumChannels(), length);
    resampler.getNextAudioBlock({&result, 0, length});
    return result;
}

// The louder channel's energy sets the gain, so that both channels keep their balance.
void normalise(juce::AudioBuffer<float>& response)
{
    float loudest = 0.0f;
    for (int c = 0; c < response.getNumChannels(); ++c) {
        const float* x = response.getReadPointer(c);
        float energy = 0.0f;
        for (int i = 0; i < response.getNumSamples(); ++i)
            energy += x[i] * x[i];
        loudest = std::max(loudest, energy);
    }
    if (loudest < 1e-8f)
        return;
    response.applyGain(0.125f / std::sqrt(loudest));
}

}  // namespace

namespace {

constexpr unsigned int maximumSampleBits = 64;

// The framework's WAV and AIFF readers read whole frames (one sample of every channel)
// through a buffer of 480 x 3 x 4 bytes: a frame larger than that reads nothing, over and
// over, and the read never ends. Any frame up to it reads, so a many-channel recording
// (a head-related set of 720 channels of 24 bits, 2160 bytes a frame) still plays its
// first two channels, while a damaged header claiming thousands of channels is refused.
constexpr juce::uint64 largestFrameBytes = 480 * 3 * 4;

juce::uint64 frameBytes(const juce::AudioFormatReader& reader)
{
    return juce::uint64{reader.numChannels} * ((juce::uint64{reader.bitsPerSample} + 7) / 8);
}

// Every kept sample is a number no louder than the loudest a response may hold.
bool samplesAreSound(const juce::AudioBuffer<float>& samples)
{
    for (int c = 0; c < samples.getNumChannels(); ++c) {
        const float* x = samples.getReadPointer(c);
        // Written so that a NaN fails the test too.
        if (!std::all_of(x, x + samples.getNumSamples(), [](float s) { return std::abs(s) <= loudestResponseSample; }))
            return false;
    }
    return true;
}

// A reader for whichever of WAV, AIFF (with AIFF-C) and FLAC the bytes are, whatever the
// file is called: each format in turn is tried on the stream from its start.
std::unique_ptr<juce::AudioFormatReader> readerFor(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    std::unique_ptr<juce::InputStream> stream = std::make_unique<juce::FileInputStream>(file);
    if (!static_cast<juce::FileInputStream&>(*stream).openedOk())
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(std::move(stream)));
}

}  // namespace

std::optional<RecordedResponse> readImpulseResponseFile(const juce::File& file, juce::String* problem)
{
    const auto refuse = [problem](const char* why) -> std::optional<RecordedResponse> {
        if (problem != nullptr)
            *problem = why;
        return std::nullopt;
    };
    {
        juce::FileInputStream stream(file);
        if (!stream.openedOk() || !aiffRecordCountsFit(stream) || !chunkLengthsFit(stream))
            return refuse(responseProblem::notAudio);
    }
    const std::unique_ptr<juce::AudioFormatReader> reader = readerFor(file);
    // A damaged header can also claim thousands of channels or absurdly wide samples, whose
    // frames the framework's readers cannot read (see `largestFrameBytes`).
    if (reader == nullptr || reader->numChannels == 0 || frameBytes(*reader) > largestFrameBytes
        || reader->bitsPerSample > maximumSampleBits || reader->lengthInSamples <= 0
        || reader->lengthInSamples > longestResponseSamples || !(reader->sampleRate > 0.0)
        || !std::isfinite(reader->sampleRate))
        return refuse(responseProblem::notAudio);

    RecordedResponse response;
    response.sampleRate = reader->sampleRate;
    const int channels = static_cast<int>(std::min(reader->numChannels, 2u));
    const int length = static_cast<int>(reader->lengthInSamples);
    response.samples.setSize(channels, length);
    if (!reader->read(response.samples.getArrayOfWritePointers(), channels, 0, length))
        return refuse(responseProblem::notAudio);
    if (!samplesAreSound(response.samples))
        return refuse(responseProblem::badSamples);
    return response;
}

juce::AudioBuffer<float> conditionResponse(const juce::AudioBuffer<float>& response, double sourceRate,
                                           double targetRate, bool trim)
{
    juce::AudioBuffer<float> capped = capChannels(response);
    juce::AudioBuffer<float> result = resample(trim ? trimSilence(capped) : capped, sourceRate, targetRate);
    normalise(result);
    return result;
}
