#pragma once
// Where the audio thread leaves the shared objects it lets go of (string builds, board
// banks, voice data), so that whatever it held last is freed on another thread.
//
// A reference the audio thread drops may be the last one: the string bank has published
// a newer build and released its own, and a voice still held a string of the old one.
// Dropping it there would free memory inside the render callback, where the allocator may
// take a lock. Instead the audio thread moves the reference in here, and a background
// thread (the string bank's, which wakes regularly for it) drains the queue, dropping
// the references, and freeing whatever was held nowhere else.
//
// A ring of preallocated slots, one producer and one consumer at a time. Retiring is
// wait-free and neither allocates nor frees. Should the ring ever be full (the drainer
// stalled for thousands of retirements), the reference is kept alive for good rather
// than dropped: a small leak, counted in overflowed(), never a free on the audio thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RetireQueue {
public:
    /// Takes all its memory now; the capacity is rounded up to a power of two.
    explicit RetireQueue(std::size_t capacity = 1024);

    RetireQueue(const RetireQueue&) = delete;
    RetireQueue& operator=(const RetireQueue&) = delete;

    /// Producer (the audio thread, or the thread that prepares while no audio runs):
    /// takes the reference over. An empty pointer is ignored.
    template <typename T>
    void retire(std::shared_ptr<T>&& object) noexcept {
        if (object != nullptr) push(std::shared_ptr<const void>(std::move(object)));
    }

    /// Consumer (any thread but the audio thread): drops every reference retired so far.
    /// Returns how many; 0 when another thread is draining at the same moment.
    std::size_t drain() noexcept;

    /// References waiting to be dropped.
    std::size_t pending() const noexcept;

    /// References kept alive for good because the ring was full.
    std::uint64_t overflowed() const noexcept { return overflowCount.load(std::memory_order_relaxed); }

    std::size_t capacity() const noexcept { return slots.size(); }

private:
    void push(std::shared_ptr<const void>&& object) noexcept;

    std::vector<std::shared_ptr<const void>> slots;
    std::size_t mask;
    alignas(64) std::atomic<std::size_t> head{0};  // next slot to drain (the consumer's)
    alignas(64) std::atomic<std::size_t> tail{0};  // next slot to fill (the producer's)
    std::atomic<bool> draining{false};
    std::atomic<std::uint64_t> overflowCount{0};
};
