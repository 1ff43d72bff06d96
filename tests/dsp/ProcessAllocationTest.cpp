// The audio-thread units of this library must not allocate in process(). This file
// replaces the global allocation functions for the whole dsp_tests binary with ones
// that behave as usual and, while a test has counting switched on, count every call.

#include "AmbientReverb.h"
#include "PreDelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + a - 1) / a * a;
    return std::aligned_alloc(a, rounded == 0 ? a : rounded);
}

/// Counts allocations made while it lives.
class AllocationScope {
public:
    AllocationScope() {
        allocations = 0;
        counting = true;
    }
    ~AllocationScope() { counting = false; }
    long count() const { return allocations.load(); }
};

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = allocateAligned(size, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) {
    if (void* p = allocateAligned(size, a)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

TEST(ProcessAllocation, CounterSeesAllocations) {
    AllocationScope scope;
    auto* probe = new std::vector<float>(16);
    delete probe;
    EXPECT_GE(scope.count(), 2);
}

TEST(ProcessAllocation, ReverbAndPreDelayProcessWithoutAllocating) {
    AmbientSettings settings;
    AmbientReverb reverb(settings);
    reverb.prepare(48000.0);
    PreDelay delay;
    delay.prepare(48000.0);

    std::vector<float> left(512, 0.0f), right(512, 0.0f), outL(512), outR(512);
    left[0] = right[0] = 1.0f;
    const float* in[] = {left.data(), right.data()};
    float* out[] = {outL.data(), outR.data()};

    AllocationScope scope;
    // A space change on the way: the fade, the clearing of every line and the new space.
    for (int b = 0; b < 200; ++b) {
        if (b == 20) settings.space = 2;
        if (b == 120) settings.decay = 2.0f;
        delay.process(in, out, 512, 10.0 + b * 0.5);
        reverb.process(left.data(), right.data(), 512);
    }
    reverb.reset();
    reverb.process(left.data(), right.data(), 512);
    EXPECT_EQ(scope.count(), 0);
    EXPECT_EQ(reverb.currentSpace(), 2);
}
