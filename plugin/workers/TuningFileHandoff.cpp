#include "workers/TuningFileHandoff.h"

void TuningFileHandoff::post(const cbx::TuningFileTable& table)
{
    const juce::SpinLock::ScopedLockType hold(lock);
    slot = table;
    pending.store(true, std::memory_order_release);
}

bool TuningFileHandoff::deliverTo(Tuning& tuning) noexcept
{
    if (!pending.load(std::memory_order_acquire))
        return false;
    const juce::SpinLock::ScopedTryLockType held(lock);
    if (!held.isLocked())
        return false;
    tuning.setTuningFile(slot);
    pending.store(false, std::memory_order_release);
    return true;
}
