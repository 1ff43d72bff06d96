// Live MIDI from outside the framework's devices (the standalone application's JACK MIDI
// port): the frame-stamped queue between the MIDI thread and the audio thread, and the
// processor draining an attached source under the standalone wrapper only.

#include "midi/LiveMidiQueue.h"
#include "midi/LiveMidiSource.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Placed = std::vector<std::pair<int, int>>;  // (key, sample position), in buffer order

bool pushNoteOn(LiveMidiQueue& queue, std::uint32_t frame, int key)
{
    const std::uint8_t bytes[3] = {0x90, static_cast<std::uint8_t>(key), 100};
    return queue.push(frame, bytes, 3);
}

Placed drain(LiveMidiQueue& queue, std::uint32_t blockStart, int numSamples)
{
    juce::MidiBuffer midi;
    queue.drainInto(midi, numSamples, blockStart);
    Placed placed;
    for (const auto event : midi)
        placed.emplace_back(event.data[1], event.samplePosition);
    return placed;
}

// A source as the application's JACK port is, on a frame clock that the test advances.
struct ClockedSource final : LiveMidiSource {
    LiveMidiQueue queue;
    std::uint32_t frame = 0;
    void drainInto(juce::MidiBuffer& midi, int numSamples) noexcept override
    {
        queue.drainInto(midi, numSamples, frame);
        frame += static_cast<std::uint32_t>(numSamples);
    }
};

// Attached for one scope, so that a failed assertion never leaves a dead source attached
// for the tests that follow.
struct Attached {
    explicit Attached(LiveMidiSource& s) : source(s) { liveMidi::attach(&source); }
    ~Attached() { liveMidi::detach(&source); }
    LiveMidiSource& source;
};

}  // namespace

TEST(LiveMidiQueue, EachEventLandsAtItsFrameOrAsSoonAfterAsPossible)
{
    constexpr std::uint32_t nearWrap = 0xffffff00u;  // 256 frames before the clock wraps
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, int>> pushed;  // (frame, key)
        std::vector<std::pair<std::uint32_t, Placed>> blocks;  // 512-sample blocks: (first frame, expected)
    };
    const std::vector<Case> cases = {
        {"in its own block, at its offset", {{1000, 60}, {1000, 61}, {1511, 62}},
         {{1000, {{60, 0}, {61, 0}, {62, 511}}}}},
        {"late (it arrived after its block was made): at the start of the next block",
         {{1300, 60}, {1600, 61}}, {{1536, {{60, 0}, {61, 64}}}}},
        {"due in a later block: waits there, and holds back what follows it",
         {{2100, 60}, {2200, 61}}, {{1536, {}}, {2048, {{60, 52}, {61, 152}}}}},
        {"across the clock's wrap-around", {{nearWrap + 200, 60}, {nearWrap + 300, 61}, {nearWrap + 812, 62}},
         {{nearWrap, {{60, 200}, {61, 300}}}, {nearWrap + 512, {{62, 300}}}}},
        {"mis-stamped far ahead (the server's clock started again): at once",
         {{5000 + LiveMidiQueue::horizon, 60}}, {{5000, {{60, 0}}}}},
        {"long stale: at once", {{10, 60}}, {{900000, {{60, 0}}}}},
    };
    for (const auto& c : cases) {
        LiveMidiQueue queue;
        for (const auto& [frame, key] : c.pushed)
            ASSERT_TRUE(pushNoteOn(queue, frame, key)) << c.what;
        for (const auto& [blockStart, expected] : c.blocks)
            EXPECT_EQ(drain(queue, blockStart, 512), expected) << c.what << ", block at " << blockStart;
        EXPECT_TRUE(drain(queue, 0x7fffffffu, 512).empty()) << c.what << ": left over";
    }
}

TEST(LiveMidiQueue, RefusesWhatItCannotCarryAndCountsOverflows)
{
    LiveMidiQueue queue;
    const std::uint8_t sysex[6] = {0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7};
    EXPECT_FALSE(queue.push(0, sysex, sizeof sysex));
    EXPECT_FALSE(queue.push(0, sysex, 0));
    EXPECT_FALSE(queue.push(0, nullptr, 3));
    const std::uint8_t programChange[2] = {0xc0, 5};
    EXPECT_TRUE(queue.push(0, programChange, 2));
    juce::MidiBuffer midi;
    queue.drainInto(midi, 64, 0);
    ASSERT_EQ(midi.getNumEvents(), 1);
    EXPECT_EQ((*midi.begin()).numBytes, 2);
    EXPECT_EQ(queue.overflows(), 0u);

    for (std::uint32_t i = 0; i < LiveMidiQueue::capacity; ++i)
        ASSERT_TRUE(pushNoteOn(queue, i, 60));
    EXPECT_FALSE(pushNoteOn(queue, 0, 61));
    EXPECT_EQ(queue.overflows(), 1u);
    EXPECT_EQ(drain(queue, 0, 512).size(), 512u);  // the first 512 frames' worth
    EXPECT_TRUE(pushNoteOn(queue, LiveMidiQueue::capacity, 62));
    const Placed rest = drain(queue, 512, 1024);
    ASSERT_EQ(rest.size(), LiveMidiQueue::capacity - 512 + 1);
    EXPECT_EQ(rest.back(), std::make_pair(62, 512));
}

// The MIDI thread and the audio thread at once: every event arrives once, in order.
TEST(LiveMidiQueue, OneProducerAndOneConsumerLoseNothingAndKeepTheOrder)
{
    LiveMidiQueue queue;
    constexpr int total = 200000;
    std::atomic<std::uint32_t> producerFrame{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < total; ++i) {
            const auto frame = static_cast<std::uint32_t>(i / 4);
            const std::uint8_t bytes[3] = {0x90, static_cast<std::uint8_t>(i & 0x7f), static_cast<std::uint8_t>((i >> 7) & 0x7f)};
            while (!queue.push(frame, bytes, 3))
                std::this_thread::yield();
            producerFrame = frame;
        }
        done = true;
    });
    juce::MidiBuffer midi;
    midi.ensureSize(LiveMidiQueue::capacity * 16);
    int received = 0;
    bool inOrder = true;
    // The consumer's blocks keep pace with the producer's frames, as two clients of one
    // server do, so events are held for later blocks as well as taken at once.
    for (std::uint32_t blockStart = 0; received < total;) {
        midi.clear();
        queue.drainInto(midi, 64, blockStart);
        for (const auto event : midi) {
            const int value = event.data[1] | (event.data[2] << 7);
            inOrder = inOrder && value == (received & 0x3fff);
            ++received;
        }
        if (blockStart + 64 <= producerFrame.load() || done.load())
            blockStart += 64;
        else
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, total);  // a push refused by a full queue is tried again above
}

// Events from an attached source sound exactly as the same events in the host's buffer,
// under the standalone wrapper; a plug-in leaves the source alone (its host routes MIDI).
TEST(LiveMidi, AnAttachedSourcePlaysLikeTheHostsBufferInTheStandaloneOnly)
{
    using namespace harness;
    auto makeHost = [](juce::AudioProcessor::WrapperType wrapper) {
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        auto host = std::make_unique<Host>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        host->prepare();
        return host;
    };
    const std::vector<Event> events = {{700, on(64)}, {700, on(67)}, {3000, off(64)}, {5130, pedal(127)}};

    auto reference = makeHost(juce::AudioProcessor::wrapperType_Standalone);
    const auto expected = reference->render(8192, events);
    ASSERT_GT(rms(expected, 0, 700, 2048), 1e-3);

    ClockedSource source;
    source.frame = 0xfffff000u;  // the stretch crosses the frame clock's wrap-around
    for (const auto& e : events) {
        auto bytes = e.message.getRawData();
        ASSERT_TRUE(source.queue.push(source.frame + static_cast<std::uint32_t>(e.sample), bytes, 3));
    }
    {
        const Attached attached(source);
        auto live = makeHost(juce::AudioProcessor::wrapperType_Standalone);
        const auto played = live->render(8192);
        EXPECT_EQ(maxDifference(played, expected), 0.0f);
    }

    ClockedSource unheard;
    for (const auto& e : events)
        ASSERT_TRUE(unheard.queue.push(static_cast<std::uint32_t>(e.sample), e.message.getRawData(), 3));
    const Attached attached(unheard);
    auto plugin = makeHost(juce::AudioProcessor::wrapperType_LV2);
    EXPECT_EQ(plugin->render(8192).getMagnitude(0, 8192), 0.0f);
    EXPECT_EQ(unheard.frame, 0u);
}
