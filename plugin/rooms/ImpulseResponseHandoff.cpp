#include "rooms/ImpulseResponseHandoff.h"

#include <utility>

void ImpulseResponseHandoff::post(RoomConvolution::Response&& response, double sampleRate)
{
    // Whatever the slots held leaves through these locals, after the lock is released.
    RoomConvolution::Response replaced, released;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        replaced = std::exchange(waiting, std::move(response));
        released = std::move(letGo);
        waitingRate = sampleRate;
        pending.store(waiting != nullptr, std::memory_order_release);
    }
}

void ImpulseResponseHandoff::clear()
{
    RoomConvolution::Response replaced, released;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        replaced = std::move(waiting);
        released = std::move(letGo);
        pending.store(false, std::memory_order_release);
    }
}

bool ImpulseResponseHandoff::deliverTo(RoomConvolution& convolution) noexcept
{
    if (!pending.load(std::memory_order_acquire) || convolution.isFading())
        return false;
    const juce::SpinLock::ScopedTryLockType hold(lock);
    // The slot for what comes back is emptied by every post, so it is free here; should it
    // not be, the response waits rather than have anything freed on this thread.
    if (!hold.isLocked() || waiting == nullptr || letGo != nullptr)
        return false;

    letGo = convolution.load(std::move(waiting), waitingRate);
    pending.store(false, std::memory_order_release);
    return true;
}
