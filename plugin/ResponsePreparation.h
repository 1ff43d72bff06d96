#pragma once
// Getting an impulse response ready for the room convolution, on the message thread.
//
// A response is conditioned once, whole, exactly as the framework's convolution loader
// would condition it: at most two channels, optionally trimmed of what lies below -80 dB
// at both ends, resampled to the processing rate, and normalised so that the louder
// channel's energy gives a gain of 0.125. The room convolution then partitions it (see
// RoomConvolution.h).

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/// Reads a whole impulse-response file (WAV, AIFF, FLAC, ...) with its sample rate, or
/// nothing when it cannot be decoded, would not fit in memory, or has a header that no
/// sound file has (more than 64 channels, samples wider than 64 bits, AIFF markers or
/// comments that do not fit their chunks), on which the framework's readers would stall.
struct RecordedResponse {
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};
std::optional<RecordedResponse> readImpulseResponseFile(const juce::File& file);

/// The longest response a file may give, in samples per channel: about three minutes at
/// 48 kHz, far beyond any room. A damaged header can claim billions of samples, and
/// reading, trimming and convolving even a fraction of that would stall the instrument.
constexpr juce::int64 longestResponseSamples = juce::int64{1} << 23;

/// Channels capped at two, trimmed if asked, resampled from `sourceRate` to
/// `targetRate` and normalised.
juce::AudioBuffer<float> conditionResponse(const juce::AudioBuffer<float>& response, double sourceRate,
                                           double targetRate, bool trim);
