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

/// Reads a whole impulse-response file with its sample rate, or nothing when it cannot be
/// decoded, would not fit in memory, has a header that no sound file has (a frame of all
/// channels larger than the framework's readers can read, samples wider than 64 bits, AIFF markers or comments that do not fit their
/// chunks), on which the framework's readers would stall, or holds samples that no
/// recording holds (see `loudestResponseSample`). The reader is chosen by the file's
/// content, not by its name: WAV, AIFF (AIFF-C too) and FLAC are each tried on the bytes.
/// When it gives nothing and `problem` is given, `problem` receives one of the texts below.
struct RecordedResponse {
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};
std::optional<RecordedResponse> readImpulseResponseFile(const juce::File& file, juce::String* problem = nullptr);

/// Why a file gave no response, as the render tool and the editor report it after the
/// file's name.
namespace responseProblem {
inline constexpr const char* notAudio = "cannot be read as audio (WAV, AIFF or FLAC)";
inline constexpr const char* badSamples =
    "holds samples that are not numbers, infinite or louder than a million times full scale";
}  // namespace responseProblem

/// The largest sample magnitude a response file may hold: 10^6, 120 dB above full scale.
/// Integer files never pass 1 and no float recording comes near 10^6, while NaN, infinity
/// and the garbage of a damaged float file (values up to 3.4e38) lie beyond it. Below it
/// the conditioning stays finite: the normalisation's energy sum is at most
/// 2^23 x 10^12, about 8e18, far inside single precision. One NaN or infinity would
/// otherwise reach every sample the room plays and, through the limiter, the output.
inline constexpr float loudestResponseSample = 1.0e6f;

/// The longest response a file may give, in samples per channel: about three minutes at
/// 48 kHz, far beyond any room. A damaged header can claim billions of samples, and
/// reading, trimming and convolving even a fraction of that would stall the instrument.
constexpr juce::int64 longestResponseSamples = juce::int64{1} << 23;

/// Channels capped at two, trimmed if asked, resampled from `sourceRate` to
/// `targetRate` and normalised.
juce::AudioBuffer<float> conditionResponse(const juce::AudioBuffer<float>& response, double sourceRate,
                                           double targetRate, bool trim);
