#include "midi/LiveMidiQueue.h"

#include <algorithm>

bool LiveMidiQueue::push(std::uint32_t frame, const std::uint8_t* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0 || size > 3)
        return false;
    const std::uint32_t write = writeIndex.load(std::memory_order_relaxed);
    if (write - readIndex.load(std::memory_order_acquire) >= capacity) {
        overflowCount.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Event& slot = events[write & (capacity - 1)];
    slot.frame = frame;
    slot.size = static_cast<std::uint8_t>(size);
    std::copy(data, data + size, slot.bytes);
    writeIndex.store(write + 1, std::memory_order_release);
    return true;
}

void LiveMidiQueue::drainInto(juce::MidiBuffer& midi, int numSamples, std::uint32_t blockStart) noexcept
{
    if (numSamples <= 0)
        return;
    std::uint32_t read = readIndex.load(std::memory_order_relaxed);
    const std::uint32_t write = writeIndex.load(std::memory_order_acquire);
    for (; read != write; ++read) {
        const Event& event = events[read & (capacity - 1)];
        // The signed distance survives the frame counter's wrap-around.
        const auto offset = static_cast<std::int32_t>(event.frame - blockStart);
        if (offset >= numSamples && offset < horizon)
            break;  // due in a later block: it and everything behind it wait
        const int position = offset < 0 || offset >= numSamples ? 0 : offset;
        midi.addEvent(event.bytes, event.size, position);
    }
    readIndex.store(read, std::memory_order_release);
}
