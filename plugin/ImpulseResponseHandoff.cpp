#include "ImpulseResponseHandoff.h"

#include <utility>

void ImpulseResponseHandoff::postBuffer(juce::AudioBuffer<float>&& response, double sampleRate)
{
    // Whatever the slot held leaves through these locals, after the lock is released.
    juce::AudioBuffer<float> replaced;
    juce::File forgotten;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        replaced = std::move(buffer);
        forgotten = std::move(file);
        buffer = std::move(response);
        bufferRate = sampleRate;
        kind = Kind::buffer;
        pending.store(true, std::memory_order_release);
    }
}

void ImpulseResponseHandoff::postFile(const juce::File& newFile)
{
    juce::AudioBuffer<float> replaced;
    juce::File forgotten = newFile;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        replaced = std::move(buffer);
        std::swap(file, forgotten);
        kind = Kind::file;
        pending.store(true, std::memory_order_release);
    }
}

void ImpulseResponseHandoff::clear()
{
    juce::AudioBuffer<float> replaced;
    juce::File forgotten;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        replaced = std::move(buffer);
        forgotten = std::move(file);
        kind = Kind::none;
        pending.store(false, std::memory_order_release);
    }
}

bool ImpulseResponseHandoff::deliverTo(juce::dsp::Convolution& convolution) noexcept
{
    if (!pending.load(std::memory_order_acquire))
        return false;
    const juce::SpinLock::ScopedTryLockType hold(lock);
    if (!hold.isLocked() || kind == Kind::none)
        return false;

    using Convolution = juce::dsp::Convolution;
    if (kind == Kind::buffer) {
        convolution.loadImpulseResponse(std::move(buffer), bufferRate, Convolution::Stereo::yes,
                                        Convolution::Trim::no, Convolution::Normalise::yes);
    } else {
        // The framework keeps its own copy of the name; the slot's copy stays here, so the
        // name is never freed on the audio thread.
        convolution.loadImpulseResponse(file, Convolution::Stereo::yes, Convolution::Trim::yes, 0,
                                        Convolution::Normalise::yes);
    }
    kind = Kind::none;
    pending.store(false, std::memory_order_release);
    return true;
}
