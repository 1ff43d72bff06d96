#pragma once
// How a loaded tuning file travels from the message thread to the tuning table on the
// audio thread: the message thread leaves the file's fixed-size table here and the audio
// thread copies it into its tuning at the start of its next block. The audio side is
// wait-free and allocates nothing: a try-lock on a spin lock (a block that finds it held
// leaves the table for the next block) and a copy of a few kilobytes.

#include "tuning/Tuning.h"
#include "tuning/TuningFile.h"

#include <juce_core/juce_core.h>

#include <atomic>

class TuningFileHandoff {
public:
    /// Message thread: the table of a new tuning file (one not `loaded`: no file). A table
    /// still waiting is replaced.
    void post(const cbx::TuningFileTable& table);

    bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }

    /// Audio thread, or any one thread while no audio runs: gives a waiting table to the
    /// tuning. Returns whether it gave one.
    bool deliverTo(Tuning& tuning) noexcept;

private:
    juce::SpinLock lock;
    cbx::TuningFileTable slot;
    std::atomic<bool> pending{false};
};
