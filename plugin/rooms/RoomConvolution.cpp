#include "rooms/RoomConvolution.h"

#include <algorithm>
#include <utility>

RoomConvolution::Response RoomConvolution::partition(const juce::AudioBuffer<float>& response)
{
    return std::make_unique<PartitionedConvolution>(response.getArrayOfReadPointers(),
                                                    std::min(response.getNumChannels(), 2), response.getNumSamples());
}

void RoomConvolution::prepare(const juce::dsp::ProcessSpec& spec)
{
    rate = spec.sampleRate;
    fade.reset(rate, 0.05);
    reset();
}

void RoomConvolution::reset()
{
    fade.setCurrentAndTargetValue(0.0f);
    previous.reset();  // not on the audio thread: it may go now
    if (current != nullptr)
        current->reset();
}

void RoomConvolution::clearSound() noexcept
{
    fade.setCurrentAndTargetValue(0.0f);
    if (current != nullptr)
        current->reset();
    if (previous != nullptr)
        previous->reset();
}

RoomConvolution::Response RoomConvolution::load(Response next, double sampleRate) noexcept
{
    if (next == nullptr || sampleRate != rate)
        return next;
    Response idle = std::exchange(previous, std::move(current));
    current = std::move(next);
    currentLength.store(current->length(), std::memory_order_relaxed);
    // From the response that played, or from silence before the first.
    fade.setCurrentAndTargetValue(1.0f);
    fade.setTargetValue(0.0f);
    return idle;
}

void RoomConvolution::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    const int channels = static_cast<int>(std::min(block.getNumChannels(), size_t{2}));
    const int numSamples = static_cast<int>(block.getNumSamples());
    if (current == nullptr) {
        block.getSubsetChannelBlock(0, static_cast<size_t>(channels)).clear();
        return;
    }
    for (int from = 0; from < numSamples; from += piece) {
        const int n = std::min(piece, numSamples - from);
        float* io[2] = {block.getChannelPointer(0) + from,
                        channels > 1 ? block.getChannelPointer(1) + from : nullptr};
        if (!fade.isSmoothing()) {
            current->process(io, io, channels, n);
            continue;
        }
        float* old[2] = {fadingOut[0].data(), fadingOut[1].data()};
        for (int c = 0; c < channels; ++c) {
            if (previous == nullptr)
                std::fill(old[c], old[c] + n, 0.0f);
            else
                std::copy(io[c], io[c] + n, old[c]);
        }
        if (previous != nullptr)
            previous->process(old, old, channels, n);
        current->process(io, io, channels, n);
        for (int i = 0; i < n; ++i) {
            const float share = fade.getNextValue();
            for (int c = 0; c < channels; ++c)
                io[c][i] = io[c][i] * (1.0f - share) + old[c][i] * share;
        }
    }
}
