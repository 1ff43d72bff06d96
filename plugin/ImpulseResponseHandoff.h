#pragma once
// How an impulse response travels from the message thread to the convolution.
//
// The framework's convolution takes a new response only from the thread that runs it:
// its loading calls must not interleave with its processing. So the message thread
// leaves the conditioned response here, already cut into the room convolution's two
// parts, and the audio thread passes it on at the start of its next convolution stage;
// the framework then builds its partitions on its own loader thread and cross-fades to
// the new response by itself.
//
// The audio thread's side is wait-free and allocates nothing: a try-lock on a spin lock
// (a block that finds it held simply leaves the response for the next block) and moves
// of the buffers. A response still waiting when a newer one arrives is replaced; what
// the slot lets go of is freed on the message thread, never on the audio thread.

#include "ResponsePreparation.h"

#include <juce_core/juce_core.h>

#include <atomic>

class RoomConvolution;

class ImpulseResponseHandoff {
public:
    /// Message thread: a conditioned response, made for `sampleRate`.
    void post(ResponseParts&& response, double sampleRate);

    /// Drops a response that is still waiting (message thread, or prepareToPlay).
    void clear();

    bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }

    /// Audio thread, or any one thread while no audio runs: hands a waiting response to
    /// the convolution. Returns whether it handed one.
    bool deliverTo(RoomConvolution& convolution) noexcept;

private:
    juce::SpinLock lock;
    bool full = false;
    ResponseParts parts;
    double partsRate = 0.0;
    std::atomic<bool> pending{false};
};
