#include "ImpulseResponseHandoff.h"

#include "RoomConvolution.h"

#include <utility>

void ImpulseResponseHandoff::post(ResponseParts&& response, double sampleRate)
{
    // Whatever the slot held leaves through this local, after the lock is released.
    ResponseParts replaced;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        replaced = std::exchange(parts, std::move(response));
        partsRate = sampleRate;
        full = true;
        pending.store(true, std::memory_order_release);
    }
}

void ImpulseResponseHandoff::clear()
{
    ResponseParts replaced;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        replaced = std::exchange(parts, ResponseParts{});
        full = false;
        pending.store(false, std::memory_order_release);
    }
}

bool ImpulseResponseHandoff::deliverTo(RoomConvolution& convolution) noexcept
{
    if (!pending.load(std::memory_order_acquire))
        return false;
    const juce::SpinLock::ScopedTryLockType hold(lock);
    if (!hold.isLocked() || !full)
        return false;

    // The framework takes the buffers over; the slot keeps empty ones.
    convolution.load(std::move(parts), partsRate);
    full = false;
    pending.store(false, std::memory_order_release);
    return true;
}
