#pragma once
// How an impulse response travels from the message thread to the convolution.
//
// The message thread conditions the response and partitions it for the convolution
// (RoomConvolution::partition), memory and transforms included, and leaves it here; the
// audio thread passes it on at the start of its next convolution stage, unless a fade is
// still running (it then waits for the fade's end). The convolution hands back the
// response it no longer needs, which stays here until the message thread's next post or
// clear frees it: nothing is freed on the audio thread.
//
// The audio thread's side is wait-free and allocates nothing: a try-lock on a spin lock
// (a block that finds it held simply leaves the response for the next block) and moves
// of pointers. A response still waiting when a newer one arrives is replaced.

#include "rooms/RoomConvolution.h"

#include <juce_core/juce_core.h>

#include <atomic>

class ImpulseResponseHandoff {
public:
    /// Message thread: a partitioned response, made for `sampleRate`.
    void post(RoomConvolution::Response&& response, double sampleRate);

    /// Drops a response that is still waiting (message thread, or prepareToPlay).
    void clear();

    bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }

    /// Audio thread, or any one thread while no audio runs: hands a waiting response to
    /// the convolution. Returns whether it handed one.
    bool deliverTo(RoomConvolution& convolution) noexcept;

private:
    juce::SpinLock lock;
    RoomConvolution::Response waiting;
    RoomConvolution::Response letGo;  // what the convolution handed back
    double waitingRate = 0.0;
    std::atomic<bool> pending{false};
};
