#pragma once
// Live MIDI on its way from a real-time thread of its own (the standalone application's
// JACK MIDI port) to the audio thread: a wait-free queue for one producer and one
// consumer, holding short channel messages stamped with the JACK frame at which they
// arrived.
//
// The producer pushes each event with its absolute frame: the first frame of the cycle
// it came in, plus its offset in that cycle. The consumer, at the start of a block,
// passes the frame that the block's first sample stands for; every queued event due
// before the block's end goes into the block's MIDI buffer at its own sample position.
// An event that came too late for its block is played at the start of the block it
// reaches; an event due in a later block stays queued
// (and so does everything behind it). An event implausibly far ahead (the server's frame
// clock started again) is played at once rather than held.
//
// Events of one to three bytes are carried (every message the instrument answers to);
// longer ones (system exclusive) are refused. A full queue refuses new events and counts
// them. Frames are unsigned 32-bit JACK frames and wrap around.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class LiveMidiQueue {
public:
    static constexpr std::uint32_t capacity = 1024;  // a power of two
    /// Frames ahead of a block beyond which an event counts as mis-stamped: far more
    /// than any period a server runs (1.4 s at 48 kHz).
    static constexpr std::int32_t horizon = 65536;

    /// Producer thread. False when the event is refused (empty, longer than three bytes,
    /// or the queue is full, which is also counted).
    bool push(std::uint32_t frame, const std::uint8_t* data, std::size_t size) noexcept;

    /// Consumer thread: moves the events due before blockStart + numSamples into midi.
    void drainInto(juce::MidiBuffer& midi, int numSamples, std::uint32_t blockStart) noexcept;

    /// Events refused because the queue was full (any thread).
    std::uint32_t overflows() const noexcept { return overflowCount.load(std::memory_order_relaxed); }

private:
    struct Event {
        std::uint32_t frame = 0;
        std::uint8_t size = 0;
        std::uint8_t bytes[3] = {};
    };

    std::array<Event, capacity> events{};
    alignas(64) std::atomic<std::uint32_t> readIndex{0};   // written by the consumer only
    alignas(64) std::atomic<std::uint32_t> writeIndex{0};  // written by the producer only
    std::atomic<std::uint32_t> overflowCount{0};
};
