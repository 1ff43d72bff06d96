#include "midi/LiveMidiSource.h"

#include <atomic>
#include <thread>

namespace liveMidi {
namespace {

std::atomic<LiveMidiSource*> attached{nullptr};
std::atomic<int> draining{0};  // blocks between loading `attached` and finishing with it

}  // namespace

void attach(LiveMidiSource* source) noexcept
{
    attached.store(source);
}

void detach(LiveMidiSource* source) noexcept
{
    LiveMidiSource* expected = source;
    attached.compare_exchange_strong(expected, nullptr);
    // Sequentially consistent on both sides: a block that counted itself in before the
    // store above is waited for; one that counts itself in after it sees no source.
    while (draining.load() != 0)
        std::this_thread::yield();
}

void drainInto(juce::MidiBuffer& midi, int numSamples) noexcept
{
    draining.fetch_add(1);
    if (LiveMidiSource* source = attached.load())
        source->drainInto(midi, numSamples);
    draining.fetch_sub(1);
}

}  // namespace liveMidi
