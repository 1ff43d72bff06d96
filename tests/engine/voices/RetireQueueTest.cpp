// The retire queue: what the producer hands in stays alive until a drain, is freed by
// the draining thread, and a full ring keeps what it cannot take rather than dropping it.

#include "voices/RetireQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The values a full ring keeps for good are leaked on purpose.
struct LeaksOnPurpose {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler disabler;
#endif
};

// Records the thread that destroys it.
struct Witness {
    explicit Witness(std::atomic<int>* counter) : destroyed(counter) {}
    ~Witness() {
        if (std::this_thread::get_id() == producer) ++*wrongThread;
        ++*destroyed;
    }
    std::atomic<int>* destroyed;
    static inline std::thread::id producer;
    static inline std::atomic<int>* wrongThread = nullptr;
};

}  // namespace

TEST(RetireQueue, HoldsUntilDrainedAndKeepsWhatAFullRingCannotTake) {
    RetireQueue queue(4);
    ASSERT_EQ(queue.capacity(), 4u);
    std::vector<std::weak_ptr<const int>> watched;
    for (int i = 0; i < 6; ++i) {
        std::shared_ptr<const int> value;
        {
            [[maybe_unused]] const LeaksOnPurpose leaks;
            value = std::make_shared<const int>(i);
        }
        watched.push_back(value);
        queue.retire(std::move(value));
        EXPECT_EQ(value, nullptr);  // taken over
    }
    std::shared_ptr<const int> empty;
    queue.retire(std::move(empty));  // ignored

    for (const auto& w : watched) EXPECT_FALSE(w.expired());
    EXPECT_EQ(queue.pending(), 4u);
    EXPECT_EQ(queue.overflowed(), 2u);

    EXPECT_EQ(queue.drain(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(watched[static_cast<size_t>(i)].expired()) << i;
    for (int i = 4; i < 6; ++i) EXPECT_FALSE(watched[static_cast<size_t>(i)].expired()) << i;  // kept for good
    EXPECT_EQ(queue.pending(), 0u);

    // The ring is usable again after a drain.
    auto again = std::make_shared<const int>(7);
    std::weak_ptr<const int> w = again;
    queue.retire(std::move(again));
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_TRUE(w.expired());
}

TEST(RetireQueue, AProducerAndADrainingThreadFreeEverythingOnTheDrainingSide) {
    constexpr int total = 200000;
    RetireQueue queue(256);
    std::atomic<int> destroyed{0}, wrongThread{0};
    std::atomic<bool> done{false};
    Witness::wrongThread = &wrongThread;

    std::thread producer([&] {
        Witness::producer = std::this_thread::get_id();
        for (int i = 0; i < total; ++i) {
            auto witness = std::make_shared<const Witness>(&destroyed);
            while (queue.pending() == queue.capacity()) std::this_thread::yield();  // let the drainer catch up
            queue.retire(std::move(witness));
        }
        done = true;
    });
    std::thread drainer([&] {
        while (!done.load() || queue.pending() > 0)
            if (queue.drain() == 0) std::this_thread::yield();
    });
    producer.join();
    drainer.join();

    EXPECT_EQ(destroyed.load(), total);
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_EQ(queue.overflowed(), 0u);
}
