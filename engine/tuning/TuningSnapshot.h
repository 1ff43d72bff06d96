#pragma once
// The tuning table as the audio thread plays it, for a thread that works from it (the
// tuner's worker). The table belongs to the audio thread, where a parameter change, a
// tuning file or a MIDI tuning message may retune it at any block; the audio thread
// publishes it here whenever it differs from what it published last, wait-free, and a
// reader copies it out with its version (a sequence lock: the reader tries again when a
// publication overlapped its copy).

#include <array>
#include <atomic>
#include <cstdint>

class TuningSnapshot {
public:
    static constexpr int keys = 128;

    /// The publishing thread (the audio thread, or the thread that prepares while no
    /// audio runs): publishes `hz` when it differs from the last table published. Returns
    /// whether it did. Wait-free, allocation-free.
    bool publish(const std::array<double, keys>& hz) noexcept {
        if (sequence.load(std::memory_order_relaxed) != 0 && hz == written) return false;
        written = hz;
        const std::uint64_t s = sequence.load(std::memory_order_relaxed);
        sequence.store(s + 1, std::memory_order_relaxed);  // odd: being written
        // Each value is released after the odd count: a reader that sees a new value sees
        // the count odd, or moved on, when it looks again.
        for (int k = 0; k < keys; ++k)
            slots[static_cast<std::size_t>(k)].store(hz[static_cast<std::size_t>(k)], std::memory_order_release);
        sequence.store(s + 2, std::memory_order_release);
        return true;
    }

    /// Any other thread: the version of the latest table (0: none published yet).
    std::uint64_t version() const noexcept { return sequence.load(std::memory_order_acquire) / 2; }

    /// Any other thread: copies the latest table out and returns its version (0: none yet).
    std::uint64_t read(std::array<double, keys>& hz) const noexcept {
        for (;;) {
            const std::uint64_t before = sequence.load(std::memory_order_acquire);
            if (before % 2 != 0) continue;  // a publication is under way; it takes microseconds
            for (int k = 0; k < keys; ++k)
                hz[static_cast<std::size_t>(k)] = slots[static_cast<std::size_t>(k)].load(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) return before / 2;
        }
    }

private:
    std::array<double, keys> written{};  // the publisher's own copy of what it published last
    std::array<std::atomic<double>, keys> slots{};
    std::atomic<std::uint64_t> sequence{0};  // twice the version; odd while a table is written
};
