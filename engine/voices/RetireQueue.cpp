#include "voices/RetireQueue.h"

#include <new>
#include <utility>

namespace {

std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

RetireQueue::RetireQueue(std::size_t capacity)
    : slots(powerOfTwoAtLeast(capacity < 2 ? 2 : capacity)), mask(slots.size() - 1) {}

void RetireQueue::push(std::shared_ptr<const void>&& object) noexcept {
    const std::size_t t = tail.load(std::memory_order_relaxed);
    if (t - head.load(std::memory_order_acquire) == slots.size()) {
        // Full: keep the reference alive for good. Its copy is made in storage that is
        // simply never destroyed, so the count never falls to zero here.
        alignas(std::shared_ptr<const void>) unsigned char keep[sizeof(std::shared_ptr<const void>)];
        ::new (static_cast<void*>(keep)) std::shared_ptr<const void>(std::move(object));
        overflowCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The slot is empty (the consumer reset it before moving `head` on), so assigning
    // to it releases nothing.
    slots[t & mask] = std::move(object);
    tail.store(t + 1, std::memory_order_release);
}

std::size_t RetireQueue::drain() noexcept {
    if (draining.exchange(true, std::memory_order_acquire)) return 0;
    std::size_t h = head.load(std::memory_order_relaxed);
    const std::size_t t = tail.load(std::memory_order_acquire);
    const std::size_t count = t - h;
    for (; h != t; ++h) {
        slots[h & mask].reset();
        head.store(h + 1, std::memory_order_release);  // the slot is free for the producer at once
    }
    draining.store(false, std::memory_order_release);
    return count;
}

std::size_t RetireQueue::pending() const noexcept {
    const std::size_t h = head.load(std::memory_order_acquire);  // first: `head` never passes `tail`
    return tail.load(std::memory_order_acquire) - h;
}
