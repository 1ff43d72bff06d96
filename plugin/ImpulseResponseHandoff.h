#pragma once
// How an impulse response travels from the message thread to the convolution.
//
// The framework's convolution takes a new response only from the thread that runs it:
// its loading calls must not interleave with its processing. So the message thread
// leaves the response here (a generated room as sample memory, or the user's file) and
// the audio thread passes it on at the start of its next convolution stage; the
// framework then reads, trims, resamples and normalises it on its own loader thread and
// cross-fades to it by itself.
//
// The audio thread's side is wait-free and allocates nothing: a try-lock on a spin lock
// (a block that finds it held simply leaves the response for the next block) and a move
// of the buffer. A response still waiting when a newer one arrives is replaced; what the
// slot lets go of is freed on the message thread, never on the audio thread.

#include <juce_dsp/juce_dsp.h>

#include <atomic>

class ImpulseResponseHandoff {
public:
    /// Message thread: a generated response, two channels at `sampleRate`, loaded whole
    /// (no trimming) and normalised.
    void postBuffer(juce::AudioBuffer<float>&& response, double sampleRate);

    /// Message thread: a user's impulse-response file, read whole by the framework,
    /// trimmed of silence at both ends and normalised.
    void postFile(const juce::File& file);

    /// Drops a response that is still waiting (message thread, or prepareToPlay).
    void clear();

    bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }

    /// Audio thread, or any one thread while no audio runs: hands a waiting response to
    /// the convolution. Returns whether it handed one.
    bool deliverTo(juce::dsp::Convolution& convolution) noexcept;

private:
    enum class Kind { none, buffer, file };

    juce::SpinLock lock;
    Kind kind = Kind::none;
    juce::AudioBuffer<float> buffer;
    double bufferRate = 0.0;
    juce::File file;
    std::atomic<bool> pending{false};
};
