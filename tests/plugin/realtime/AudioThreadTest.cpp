// The audio thread neither allocates, frees nor waits for a lock while the processor
// plays notes, works the pedal, follows parameter changes, picks up a new string build,
// runs both reverbs, changes the convolution's room or file, follows a state restore and
// plays a built-in piece from the MIDI file player. This binary replaces the global
// allocator (operator new/delete and the C allocation functions underneath JUCE's
// buffers) and pthread_mutex_lock with counting versions. Counting happens only on the thread that marks itself as the audio thread,
// and only inside processBlock. A lock counts as a wait when it is already held by
// someone else; the string bank's lock must not even be touched.

#include "BinaryData.h"
#include "lv2/Lv2Host.h"
#include "midi/LiveMidiQueue.h"
#include "midi/LiveMidiSource.h"
#include "ProcessorHarness.h"
#include "processor/DulvaneSingleProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#define DULVANE_WATCH_AUDIO_THREAD 0  // the sanitizer owns the allocator
#else
#define DULVANE_WATCH_AUDIO_THREAD 1
#endif

namespace {

thread_local bool watching = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> lockWaits{0};
std::atomic<long> bankLockEntries{0};
std::atomic<const void*> bankLock{nullptr};

struct Counts {
    long allocations, frees, lockWaits, bankLockEntries;
};

Counts counts()
{
    return {allocations.load(), frees.load(), lockWaits.load(), bankLockEntries.load()};
}

// What a run must leave: no allocation, no free, no lock wait, and the bank's lock
// never touched by the audio thread.
void expectNothingOnTheAudioThread()
{
    const Counts c = counts();
    EXPECT_EQ(c.allocations, 0);
    EXPECT_EQ(c.frees, 0);
    EXPECT_EQ(c.lockWaits, 0);
    EXPECT_EQ(c.bankLockEntries, 0);
}

void resetCounts()
{
    allocations = 0;
    frees = 0;
    lockWaits = 0;
    bankLockEntries = 0;
}

}  // namespace

#if DULVANE_WATCH_AUDIO_THREAD

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept
{
    if (watching)
        ++allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    if (watching)
        ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept
{
    if (watching)
        ++allocations;
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    if (watching)
        ++allocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept
{
    void* block = memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

void free(void* block) noexcept
{
    if (block != nullptr && watching)
        ++frees;
    __libc_free(block);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    if (watching && mutex == bankLock.load())
        ++bankLockEntries;
    if (pthread_mutex_trylock(mutex) == 0)
        return 0;
    if (watching)
        ++lockWaits;
    // Only a contended lock gets here; the real function is looked up on first need.
    using LockFunction = int (*)(pthread_mutex_t*);
    static std::atomic<LockFunction> real{nullptr};
    LockFunction lock = real.load();
    if (lock == nullptr) {
        lock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        real = lock;
    }
    return lock(mutex);
}
}  // extern "C"

namespace {
void* allocate(std::size_t size)
{
    if (void* block = malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (void* block = memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, std::size_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t) noexcept { free(block); }
void operator delete(void* block, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { free(block); }

#endif  // DULVANE_WATCH_AUDIO_THREAD

namespace {

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// 64 blocks of playing, repeated: fast arpeggios over the compass with releases, the
// pedal going down and up, a note outside the compass, and an all-notes-off.
std::vector<juce::MidiBuffer> script()
{
    std::vector<juce::MidiBuffer> blocks(64);
    for (int b = 0; b < 64; ++b) {
        auto& midi = blocks[static_cast<size_t>(b)];
        const int key = 31 + (b * 7) % 58;
        midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(90)), 0);
        midi.addEvent(juce::MidiMessage::noteOn(2, 88 - (b * 5) % 58, static_cast<juce::uint8>(60)), 97);
        midi.addEvent(juce::MidiMessage::noteOff(1, 31 + ((b + 60) * 7) % 58), 130);
        if (b % 16 == 3)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 10);
        if (b % 16 == 12)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 200);
        if (b == 21)
            midi.addEvent(juce::MidiMessage::noteOn(1, 100, static_cast<juce::uint8>(90)), 50);
        if (b == 40)
            midi.addEvent(juce::MidiMessage::allNotesOff(1), 255);
        if (b == 50)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(0)), 1000);  // beyond the block
    }
    return blocks;
}

// Sets a parameter as the host does.
void setParameter(DulvaneSingleProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Prepares the processor, waits for its strings and puts the bank's lock under watch.
bool prepareAndWatch(DulvaneSingleProcessor& p)
{
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    if (!waitUntil([&] { return p.bank.latest.load() != nullptr && !p.bank.building.load(); }))
        return false;
    bankLock = static_cast<const void*>(&p.bank.lock);
    return true;
}

// A thread standing in for the audio thread: MIDI blocks (the script unless given) played
// in order and then again from `loopFrom` on, each block under the watch, 0.3 ms apart,
// counting blocks and the loudest sample. `afterBlock` runs on it between blocks, outside
// the watch.
class WatchedPlayer {
public:
    explicit WatchedPlayer(DulvaneSingleProcessor& p, std::function<void()> afterBlock = {},
                           std::vector<juce::MidiBuffer> blocksToPlay = script(), size_t loopFrom = 0)
        : processor(p), between(std::move(afterBlock)), midi(std::move(blocksToPlay)), repeatFrom(loopFrom)
    {
        resetCounts();
        thread = std::thread([this] {
            for (size_t i = 0; !stopping.load(); ++i) {
                const size_t b = i < midi.size() ? i : repeatFrom + (i - repeatFrom) % (midi.size() - repeatFrom);
                watching = true;
                processor.processBlock(buffer, midi[b]);
                watching = false;
                if (between)
                    between();
                peak = std::max(peak.load(), buffer.getMagnitude(0, blockSize));
                ++blocks;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    ~WatchedPlayer() { stop(); }

    /// Waits until `count` more blocks have been played.
    bool runBlocks(int count)
    {
        const int from = blocks.load();
        return waitUntil([&] { return blocks.load() >= from + count; });
    }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks{0};
    std::atomic<float> peak{0.0f};

private:
    DulvaneSingleProcessor& processor;
    std::function<void()> between;
    std::vector<juce::MidiBuffer> midi;
    size_t repeatFrom;
    juce::AudioBuffer<float> buffer{2, blockSize};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

}  // namespace

// Every test: skipped where the sanitizer owns the allocator; the bank's lock leaves the
// watch when it ends, whatever it asserted.
class AudioThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DULVANE_WATCH_AUDIO_THREAD)
            GTEST_SKIP() << "the sanitizer build owns the allocator";
    }
    void TearDown() override { bankLock = nullptr; }
};

TEST_F(AudioThread, TheWatchSeesAllocationsFreesLockWaitsAndTheBankLock)
{
    StringBank bank;
    juce::CriticalSection held;
    std::atomic<bool> locked{false}, release{false};
    std::thread holder([&] {
        const juce::ScopedLock sl(held);
        locked = true;
        while (!release.load())
            std::this_thread::yield();
    });
    while (!locked.load())
        std::this_thread::yield();

    bankLock = static_cast<const void*>(&bank.lock);
    resetCounts();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    watching = true;
    auto* block = new int(1);
    delete block;
    std::vector<float> grown(1000);
    { const juce::ScopedLock wait(held); }
    { const juce::ScopedLock touch(bank.lock); }
    watching = false;
    releaser.join();
    holder.join();

    const Counts c = counts();
    EXPECT_GE(c.allocations, 2);
    EXPECT_GE(c.frees, 1);
    EXPECT_EQ(c.lockWaits, 1);
    EXPECT_EQ(c.bankLockEntries, 1);
}

TEST_F(AudioThread, PlaysNotesPedalAndANewBuildWithoutAllocatingOrWaiting)
{
    DulvaneSingleProcessor p;
    ASSERT_TRUE(prepareAndWatch(p));

    // Every build stays referenced here, so a replaced build is never freed on the audio
    // thread (which the render loop is allowed to do, but not in this test).
    std::vector<std::shared_ptr<const StringBank::Built>> keep{p.bank.latest.load()};

    WatchedPlayer player(p);
    ASSERT_TRUE(player.runBlocks(100));
    // A new instrument arrives while playing, and the controls move.
    p.loadBuiltInInstrument();
    for (const auto& [id, value] : {std::pair{"temperament", 0.0f}, {"tonic", 4.0f}, {"pitch", 2.0f},
                                    {"tone", 0.4f}, {"volume", 0.9f}, {"coupled", 0.0f}, {"damper", 300.0f},
                                    {"convPre", 50.0f}, {"ambMute", 1.0f}, {"release", 1.0f}, {"buff", 1.0f},
                                    {"tunerCorrection", 1.0f}, {"register1", 0.0f}, {"register2", 0.0f}})
        setParameter(p, id, value);
    ASSERT_TRUE(waitUntil([&] {
        if (auto b = p.bank.latest.load(); b != keep.back())
            keep.push_back(b);
        return !p.bank.building.load() && p.bank.latest.load() == keep.back();
    }));
    ASSERT_TRUE(player.runBlocks(200));
    player.stop();

    expectNothingOnTheAudioThread();
    EXPECT_GE(keep.size(), 2u);
    EXPECT_EQ(p.boardBank, keep.back()->board);  // the new build was picked up
    EXPECT_GT(player.peak.load(), 0.0f);
}

// The tuner's worker publishes a table once the strings are strung and another after a
// retuning; the render loop hands each to the engine, which retires the one it replaces.
TEST_F(AudioThread, TakesUpTheTunersTablesWithoutAllocatingOrWaiting)
{
    DulvaneSingleProcessor p;
    setParameter(p, "tunerCorrection", 1.0f);
    ASSERT_TRUE(prepareAndWatch(p));

    WatchedPlayer player(p);
    ASSERT_TRUE(waitUntil([&] { return p.tunerWorker.tablesMade.load() >= 1; }));
    ASSERT_TRUE(player.runBlocks(100));
    setParameter(p, "pitch", 2.0f);  // A = 440 Hz: the strings are tuned again
    ASSERT_TRUE(waitUntil([&] { return p.tunerWorker.tablesMade.load() >= 2; }));
    ASSERT_TRUE(player.runBlocks(200));
    player.stop();

    expectNothingOnTheAudioThread();
    const auto latest = p.tunerWorker.latest.load();
    EXPECT_EQ(p.engine.currentTunerTable(), latest.get());  // the second table was taken up
    EXPECT_EQ(latest->source, p.currentBuild);
}

TEST_F(AudioThread, ReverbsRoomChangesAndAFileWithoutAllocatingOrWaiting)
{
    DulvaneSingleProcessor p;
    setParameter(p, "convRoom", 1.0f);
    ASSERT_TRUE(prepareAndWatch(p));
    p.takeUpImpulseResponseNow();
    ASSERT_EQ(p.convolution.getCurrentIRSize(), 131039);

    std::atomic<int> responseLength{0};  // read on the audio thread, between blocks
    WatchedPlayer player(p, [&] { responseLength = p.convolution.getCurrentIRSize(); });
    auto runBlocks = [&player](int count) { return player.runBlocks(count); };
    const auto set = [&p](const char* id, float value) { setParameter(p, id, value); };

    ASSERT_TRUE(runBlocks(100));
    // Every reverb control moves; the ambient space changes (fade, clear, fade in) and the
    // room changes: made here, handed on by the audio thread, prepared by the framework's
    // loader thread and cross-faded in on the audio thread.
    for (const auto& [id, value] : {std::pair{"ambSpace", 2.0f}, {"ambDecay", 1.8f}, {"ambDamp", 0.9f},
                                    {"ambMix", 0.5f}, {"convPre", 80.0f}, {"convMix", 0.6f}, {"convRoom", 3.0f}})
        set(id, value);
    p.handleUpdateNowIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return responseLength.load() == 37800; }));
    ASSERT_TRUE(runBlocks(100));  // past the cross-fade

    // A user's file replaces the room, then the mutes ramp the reverbs out and in again.
    p.setImpulseResponseFile(juce::File(DULVANE_FIXTURES_DIR).getChildFile("room-44k1-stereo-24.wav"));
    set("convRoom", 4.0f);
    p.handleUpdateNowIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return responseLength.load() != 37800; }));
    ASSERT_TRUE(runBlocks(100));
    set("ambMute", 1.0f);
    set("convMute", 1.0f);
    ASSERT_TRUE(runBlocks(50));
    set("ambMute", 0.0f);
    set("convMute", 0.0f);
    set("ambSpace", 0.0f);
    ASSERT_TRUE(runBlocks(100));
    player.stop();

    expectNothingOnTheAudioThread();
    EXPECT_EQ(p.loadedRoom, 4);
    EXPECT_GT(p.convolution.getCurrentIRSize(), 4300);
    EXPECT_EQ(p.ambient.currentSpace(), 0);
    EXPECT_GT(player.peak.load(), 0.0f);
}

TEST_F(AudioThread, OnlyABlockLongerThanPreparedAllocatesAndOnlyOnce)
{
    DulvaneSingleProcessor p;
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    ASSERT_TRUE(waitUntil([&] { return p.bank.latest.load() != nullptr && !p.bank.building.load(); }));

    juce::AudioBuffer<float> longBlock(2, 4 * blockSize);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90)), 0);
    juce::MidiBuffer none;

    resetCounts();
    watching = true;
    p.processBlock(longBlock, midi);
    watching = false;
    EXPECT_GT(counts().allocations, 0);

    resetCounts();
    watching = true;
    p.processBlock(longBlock, none);
    p.processBlock(longBlock, midi);
    watching = false;
    EXPECT_EQ(counts().allocations, 0);
    EXPECT_EQ(counts().frees, 0);
}

// Everything a host or the application changes while the audio thread plays, in one
// run: every parameter swept through its range from this thread between blocks (as a host
// automates), an instrument loaded from a file and the built-in one again (each a new
// build published while blocks run), room changes, a state restore that reloads the
// file, and the application's MIDI file player playing built-in pieces over live notes
// and pedal, while a MIDI thread of its own (as the application's JACK MIDI port) sends
// notes through the live MIDI queue, itself allocating and waiting on nothing. The MIDI buffer is the host's: cleared and refilled every block, with room
// reserved once, as the standalone player's and plug-in wrappers' buffers are.
TEST_F(AudioThread, TheWholeProcessorThroughEveryChangeWithoutAllocatingOrWaiting)
{
    // The player runs only inside the standalone application.
    auto owned = harness::makeStandaloneProcessor();
    DulvaneSingleProcessor& p = *owned;
    ASSERT_EQ(p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    ASSERT_TRUE(waitUntil([&] { return p.bank.latest.load() != nullptr && !p.bank.building.load(); }));
    p.takeUpImpulseResponseNow();
    bankLock = static_cast<const void*>(&p.bank.lock);

    // The built-in instrument as a file of its own, for the file load and the restore.
    const juce::File instrumentFile = juce::File::createTempFile(".json");
    ASSERT_TRUE(instrumentFile.replaceWithData(BinaryData::Dulvane_single_json,
                                               static_cast<size_t>(BinaryData::Dulvane_single_jsonSize)));

    // Every build stays referenced here, so a replaced build is never freed on the audio
    // thread (allowed there, but not counted in this test).
    std::vector<std::shared_ptr<const StringBank::Built>> keep{p.bank.latest.load()};
    auto keepLatest = [&] {
        if (auto b = p.bank.latest.load(); b != nullptr && b != keep.back())
            keep.push_back(b);
    };

    juce::String error;
    ASSERT_TRUE(p.loadBuiltInPiece(0, 1, error)) << error;
    p.player.setTempoPercent(200.0);
    p.player.setLooping(true);
    ASSERT_TRUE(p.player.togglePlaying());

    const auto midi = script();
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize(1 << 16);
    juce::AudioBuffer<float> buffer(2, blockSize);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<float> peak{0.0f};
    std::atomic<bool> nonFinite{false};
    resetCounts();

    // The JACK MIDI port's road: frame-stamped notes from their own thread, a little ahead
    // of and behind the audio thread's frame clock.
    struct ClockedSource final : LiveMidiSource {
        LiveMidiQueue queue;
        std::atomic<std::uint32_t> frame{0};
        void drainInto(juce::MidiBuffer& m, int numSamples) noexcept override
        {
            queue.drainInto(m, numSamples, frame.load());
            frame += static_cast<std::uint32_t>(numSamples);
        }
    } live;
    struct Attached {
        LiveMidiSource* source;
        ~Attached() { liveMidi::detach(source); }
    } attached{&live};
    liveMidi::attach(&live);
    std::atomic<int> livePushed{0};
    std::thread midiThread([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::uint32_t at = live.frame.load() + static_cast<std::uint32_t>(i % 3) * 200u;
            const std::uint8_t noteOn[3] = {0x90, static_cast<std::uint8_t>(31 + (i * 11) % 58), 80};
            const std::uint8_t noteOff[3] = {0x80, static_cast<std::uint8_t>(31 + (i * 11 + 29) % 58), 0};
            watching = true;
            const bool pushed = live.queue.push(at, noteOn, 3) && live.queue.push(at + 300u, noteOff, 3);
            watching = false;
            livePushed += pushed ? 2 : 0;
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
    });

    std::thread audio([&] {
        for (size_t i = 0; !stop.load(); ++i) {
            hostMidi.clear();
            hostMidi.addEvents(midi[i % midi.size()], 0, -1, 0);
            watching = true;
            p.processBlock(buffer, hostMidi);
            watching = false;
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    if (!std::isfinite(buffer.getSample(c, s)))
                        nonFinite = true;
            peak = std::max(peak.load(), buffer.getMagnitude(0, blockSize));
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    auto runBlocks = [&](int count) {
        const int from = blocks.load();
        return waitUntil([&] {
            keepLatest();
            return blocks.load() >= from + count;
        });
    };
    auto buildSettles = [&] {
        return waitUntil([&] {
            keepLatest();
            return !p.bank.building.load() && p.bank.latest.load() == keep.back();
        });
    };

    ASSERT_TRUE(runBlocks(50));

    // Every parameter through its range and back to its default; a room choice is served
    // on the message thread as its asynchronous update would be.
    for (auto* parameter : p.getParameters()) {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        for (const float value : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, ranged->getDefaultValue()}) {
            ranged->setValueNotifyingHost(value);
            p.handleUpdateNowIfNeeded();
            ASSERT_TRUE(runBlocks(3)) << ranged->paramID;
        }
    }
    ASSERT_TRUE(buildSettles());

    // An instrument from a file, then the built-in one: two new builds picked up mid-play.
    ASSERT_TRUE(p.loadInstrumentFile(instrumentFile, error)) << error;
    ASSERT_TRUE(buildSettles());
    ASSERT_TRUE(runBlocks(50));
    juce::MemoryBlock saved;
    p.getStateInformation(saved);  // holds the file's path and a generated room
    p.loadBuiltInInstrument();
    ASSERT_TRUE(buildSettles());

    // Another room, with its cross-fade, and another piece (a replaced song is kept off
    // the audio thread).
    auto* room = p.parameters.getParameter("convRoom");
    room->setValueNotifyingHost(room->convertTo0to1(2.0f));
    p.handleUpdateNowIfNeeded();
    ASSERT_TRUE(p.loadBuiltInPiece(1, 3, error)) << error;
    ASSERT_TRUE(p.player.togglePlaying());
    ASSERT_TRUE(runBlocks(150));
    EXPECT_EQ(p.loadedRoom, 2);

    // The restore: parameters, the room back to the saved one and the file built again.
    p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    p.handleUpdateNowIfNeeded();
    ASSERT_TRUE(buildSettles());
    ASSERT_TRUE(runBlocks(150));
    stop = true;
    audio.join();
    midiThread.join();

    expectNothingOnTheAudioThread();
    EXPECT_GT(livePushed.load(), 100);
    EXPECT_GE(keep.size(), 4u);  // the file, the built-in one, the file again
    EXPECT_EQ(p.boardBank, keep.back()->board);
    EXPECT_EQ(p.instrumentPath, instrumentFile.getFullPathName());
    EXPECT_EQ(p.loadedRoom, 0);
    EXPECT_GT(p.player.position.load(), 0.0);
    EXPECT_TRUE(p.player.playing.load());
    EXPECT_FALSE(nonFinite.load());
    EXPECT_GT(peak.load(), 0.0f);
    owned.reset();
    instrumentFile.deleteFile();
}

// The audio thread is the last to hold a string set more often than not: voices keep
// the strings of the build they started with after a newer build has replaced it, the
// render loop holds the build in use, the engine the board in use. Nothing is kept alive
// by the test here. Sixteen strings ring with the pedal down through each change, and
// sixteen new notes then take their voices, letting go of the old strings: what the audio
// thread lets go of must be freed elsewhere, and it must be freed.
TEST_F(AudioThread, ReplacedStringsBoardsAndRoomsAreFreedOffTheAudioThread)
{
    DulvaneSingleProcessor p;
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    ASSERT_TRUE(waitUntil([&] { return p.bank.latest.load() != nullptr && !p.bank.building.load(); }));
    p.takeUpImpulseResponseNow();
    bankLock = static_cast<const void*>(&p.bank.lock);

    // The same instrument on a thicker soundboard: another board for the board change.
    std::string thicker(BinaryData::Dulvane_single_json, static_cast<size_t>(BinaryData::Dulvane_single_jsonSize));
    const auto at = thicker.find("\"thicknessM\": 0.003,");
    ASSERT_NE(at, std::string::npos);
    thicker.replace(at, 20, "\"thicknessM\": 0.0036,");
    const juce::File thickerFile = juce::File::createTempFile(".json");
    ASSERT_TRUE(thickerFile.replaceWithText(thicker));

    // Sixteen keys down and up under the pedal, in the first block of a round; the next
    // round takes the voices with the other sixteen keys.
    auto sixteenUnderThePedal = [](int firstKey) {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
        for (int k = 0; k < 16; ++k) {
            midi.addEvent(juce::MidiMessage::noteOn(1, firstKey + k, static_cast<juce::uint8>(100)), 1 + k);
            midi.addEvent(juce::MidiMessage::noteOff(1, firstKey + k), 100 + k);
        }
        return midi;
    };
    const juce::MidiBuffer rounds[2] = {sixteenUnderThePedal(40), sixteenUnderThePedal(60)};
    const juce::MidiBuffer nothing;

    juce::AudioBuffer<float> buffer(2, blockSize);
    std::atomic<int> round{0};      // set by the test: the next block plays that round's keys
    std::atomic<int> played{-1};    // the last round played
    std::atomic<int> blocks{0};
    std::atomic<bool> stop{false};
    std::atomic<float> peak{0.0f};
    std::atomic<const void*> buildInUse{nullptr};  // read on the audio thread, between blocks
    std::atomic<int> responseLength{0};
    std::thread audio;
    auto startAudio = [&] {
        stop = false;
        audio = std::thread([&] {
            while (!stop.load()) {
                const int wanted = round.load();
                const bool fresh = wanted != played.load();
                juce::MidiBuffer midi = fresh ? rounds[wanted % 2] : nothing;  // copied before the watch
                watching = true;
                p.processBlock(buffer, midi);
                watching = false;
                if (fresh)
                    played = wanted;
                buildInUse = p.currentBuild.get();
                responseLength = p.convolution.getCurrentIRSize();
                peak = std::max(peak.load(), buffer.getMagnitude(0, blockSize));
                ++blocks;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    };
    auto stopAudio = [&] {
        stop = true;
        audio.join();
    };
    auto runBlocks = [&](int count) {
        const int from = blocks.load();
        return waitUntil([&] { return blocks.load() >= from + count; });
    };
    auto playRound = [&] {
        ++round;
        return waitUntil([&] { return played.load() == round.load(); }) && runBlocks(20);
    };
    auto newBuildPlays = [&](const std::shared_ptr<const StringBank::Built>& before) {
        return waitUntil([&] {
            // Played, and what it replaced drained: the old strings that still sound are
            // now held by their voices alone.
            const auto latest = p.bank.latest.load();
            return !p.bank.building.load() && latest != before && buildInUse.load() == latest.get()
                   && p.bank.retired.pending() == 0;
        });
    };

    // What each change leaves behind once played over: the replaced build (and, with it,
    // the strings still sounding and the board), or the replaced room.
    std::weak_ptr<const StringBank::Built> firstBuild = p.bank.latest.load();
    startAudio();
    ASSERT_TRUE(runBlocks(10));
    ASSERT_TRUE(playRound());
    resetCounts();

    const std::vector<std::pair<const char*, std::function<bool()>>> changes{
        {"an instrument reload",
         [&] {
             const auto before = p.bank.latest.load();
             p.loadBuiltInInstrument();
             return newBuildPlays(before);
         }},
        {"a rate change",
         [&] {
             const auto before = p.bank.latest.load();
             stopAudio();  // as a device does: stopped, prepared, started again
             p.setRateAndBufferSizeDetails(2 * rate, blockSize);
             p.prepareToPlay(2 * rate, blockSize);
             startAudio();
             return newBuildPlays(before);
         }},
        {"a board change",
         [&] {
             const auto before = p.bank.latest.load();
             juce::String error;
             return p.loadInstrumentFile(thickerFile, error) && newBuildPlays(before);
         }},
        {"a room change",
         [&] {
             const int before = responseLength.load();
             auto* room = p.parameters.getParameter("convRoom");
             room->setValueNotifyingHost(room->convertTo0to1(2.0f));
             p.handleUpdateNowIfNeeded();
             return waitUntil([&] { return responseLength.load() != before; }) && runBlocks(100);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(change());
        ASSERT_TRUE(playRound());  // sixteen new strings take the voices of the old ones
        expectNothingOnTheAudioThread();
        resetCounts();
    }
    stopAudio();

    // The replaced strings were freed, by the bank's thread.
    EXPECT_TRUE(waitUntil([&] { return firstBuild.expired() && p.bank.retired.pending() == 0; }));
    EXPECT_EQ(p.bank.retired.overflowed(), 0u);
    EXPECT_EQ(p.loadedRoom, 2);
    EXPECT_GT(peak.load(), 0.0f);
    thickerFile.deleteFile();
}

// The standalone application's player hands every block the same MIDI buffer, which it
// clears and fills from the devices; it starts with no room at all. The first block gives
// it room, so a later busy block (a device's chord, the on-screen keyboard, the song)
// grows nothing, neither while the player fills it nor while the processor adds to it.
TEST_F(AudioThread, TheStandalonePlayersMidiBufferHasRoomBeforeItsFirstBusyBlock)
{
    auto owned = harness::makeStandaloneProcessor();
    DulvaneSingleProcessor& p = *owned;
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    ASSERT_TRUE(waitUntil([&] { return p.bank.latest.load() != nullptr && !p.bank.building.load(); }));

    juce::String error;
    ASSERT_TRUE(p.loadBuiltInPiece(1, 1, error)) << error;
    p.player.setTempoPercent(200.0);
    ASSERT_TRUE(p.player.togglePlaying());

    juce::MidiBuffer incoming;  // the player's buffer: never reserved
    juce::AudioBuffer<float> buffer(2, blockSize);
    int busiest = 0;
    resetCounts();
    for (int block = 0; block < 40; ++block) {
        if (block == 20)
            for (int key = 40; key < 72; ++key)  // the on-screen keyboard: a handful of keys
                p.keyboardState.noteOn(1, key, 0.8f);
        watching = true;
        incoming.clear();
        if (block >= 20)  // a device's burst: two hundred notes in one block
            for (int i = 0; i < 200; ++i)
                incoming.addEvent(juce::MidiMessage::noteOn(1, 31 + i % 58, static_cast<juce::uint8>(90)), i);
        p.processBlock(buffer, incoming);
        watching = false;
        busiest = std::max(busiest, incoming.getNumEvents());
    }
    EXPECT_EQ(counts().allocations, 0);
    EXPECT_EQ(counts().frees, 0);
    EXPECT_GE(busiest, 200 + 32);  // the device's notes and the keyboard's, with the song's
}

TEST_F(AudioThread, TuningChangesWhileSixteenStringsSoundWithoutAllocatingOrWaiting)
{
    DulvaneSingleProcessor p;
    ASSERT_TRUE(prepareAndWatch(p));
    std::vector<std::shared_ptr<const StringBank::Built>> keep{p.bank.latest.load()};

    // The first block strikes sixteen keys with the pedal down; they ring on while every
    // later block brings MIDI tuning messages: single-note changes (both kinds) for the
    // sounding keys and scale/octave tunings (both forms).
    std::vector<juce::MidiBuffer> blocks(32);
    blocks[0].addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    for (int k = 0; k < 16; ++k)
        blocks[0].addEvent(juce::MidiMessage::noteOn(1, 40 + 2 * k, static_cast<juce::uint8>(90)), k);
    for (int b = 1; b < 32; ++b) {
        const auto key = static_cast<juce::uint8>(40 + 2 * (b % 16));
        const juce::uint8 single[] = {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, key, key, 0x20, 0x00, 0xf7};
        const juce::uint8 banked[] = {0xf0, 0x7e, 0x7f, 0x08, 0x07, 0x00, 0x00, 0x01, key, key, 0x00, 0x10, 0xf7};
        blocks[static_cast<size_t>(b)].addEvent(b % 2 == 0 ? single : banked, b % 2 == 0 ? 12 : 13, 30);
        juce::uint8 octave[8 + 24 + 1] = {0xf0, 0x7e, 0x7f, 0x08, static_cast<juce::uint8>(b % 3 == 0 ? 0x08 : 0x09),
                                          0x03, 0x7f, 0x7f};
        const int size = b % 3 == 0 ? 8 + 12 + 1 : 8 + 24 + 1;
        for (int i = 8; i < size - 1; ++i)
            octave[i] = static_cast<juce::uint8>(b % 3 == 0 ? 64 + (i + b) % 9 - 4 : (i % 2 == 0 ? 0x20 : b));
        octave[size - 1] = 0xf7;
        if (b % 4 == 1)
            blocks[static_cast<size_t>(b)].addEvent(octave, size, 100);
    }

    const juce::File scale = juce::File::createTempFile(".scl");
    ASSERT_TRUE(scale.replaceWithText("nineteen\n4\n189.474\n378.947\n694.737\n1200.0\n"));

    // The first block once, then the tuning messages over and over.
    WatchedPlayer player(p, {}, std::move(blocks), 1);
    ASSERT_TRUE(player.runBlocks(10));
    EXPECT_GE(p.engine.startCount(), 16u);

    // Meanwhile the controls move through temperaments, pitches and the fine tuning, and
    // a tuning file arrives and is played.
    const std::pair<const char*, float> moves[] = {
        {"temperament", 7.0f}, {"fineTune", 12.5f}, {"pitch", 5.0f},  {"tonic", 3.0f},
        {"temperament", 13.0f}, {"temperament", 15.0f}, {"fineTune", -50.0f}, {"temperament", 1.0f},
    };
    for (const auto& [id, value] : moves) {
        auto* parameter = p.parameters.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        ASSERT_TRUE(player.runBlocks(20)) << id;
        if (value == 15.0f) {
            juce::String error;
            ASSERT_TRUE(p.loadTuningFile(scale, juce::File(), error)) << error;
            ASSERT_TRUE(player.runBlocks(20));
            EXPECT_FALSE(p.pendingTuningFile.isPending());
        }
    }
    player.stop();

    expectNothingOnTheAudioThread();
    EXPECT_GT(player.peak.load(), 0.0f);
    EXPECT_EQ(p.bank.latest.load(), keep.back());
    scale.deleteFile();
}

// Sixteen strings ring with the pedal down, keys come and go, while the listening
// position moves through every choice and back: the image glides, nothing allocates.
TEST_F(AudioThread, TheListeningPositionMovesUnderSoundingStringsWithoutAllocatingOrWaiting)
{
    DulvaneSingleProcessor p;
    ASSERT_TRUE(prepareAndWatch(p));
    std::vector<std::shared_ptr<const StringBank::Built>> keep{p.bank.latest.load()};

    std::vector<juce::MidiBuffer> blocks(16);
    blocks[0].addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    for (int k = 0; k < 16; ++k)
        blocks[0].addEvent(juce::MidiMessage::noteOn(1, 31 + 3 * k, static_cast<juce::uint8>(90)), k);
    for (int b = 1; b < 16; ++b) {
        const int key = 40 + 2 * b;
        blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(70)), 7 * b);
        blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::noteOff(1, key - 2), 11 * b);
    }
    WatchedPlayer player(p, {}, std::move(blocks), 1);
    ASSERT_TRUE(player.runBlocks(10));

    for (const float position : {1.0f, 2.0f, 0.0f, 2.0f, 1.0f, 0.0f, 1.0f}) {
        setParameter(p, "listening", position);
        ASSERT_TRUE(player.runBlocks(12)) << position;
    }
    player.stop();

    expectNothingOnTheAudioThread();
    EXPECT_GT(player.peak.load(), 0.0f);
    EXPECT_EQ(p.bank.latest.load(), keep.back());
}

// A double with four registers (one of them a lute register plucking the first choir
// near the nut, one a dogleg on both manuals): keys held on both manuals while the
// manuals' channel, the coupler, the keyswitches, the shift, the bass octave and every
// register switch move under them, and the keyswitch keys themselves are played; then the
// editor's manual lever moves under them too.
TEST_F(AudioThread, ManualsCouplerShiftShortOctaveAndRegistersMoveUnderHeldKeysWithoutAllocatingOrWaiting)
{
    DulvaneSingleProcessor p;
    const juce::TemporaryFile file(".json");
    ASSERT_TRUE(file.getFile().replaceWithText(R"({"name": "Four registers", "rules": {"lowNote": 24, "highNote": 96},
      "choirs": [{"name": "8' I"}, {"name": "8' II"}, {"name": "4'", "pitch": "4'"}],
      "registers": [{"name": "8' I", "choir": 1}, {"name": "8' II", "choir": 2, "manual": 2},
                    {"name": "4'", "choir": 3, "manual": "both"},
                    {"name": "Lute", "choir": 1, "manual": 2, "pluckBass": 0.05, "pluckTreble": 0.08}]})"));
    juce::String error;
    ASSERT_TRUE(p.loadInstrumentFile(file.getFile(), error)) << error;
    ASSERT_TRUE(prepareAndWatch(p));
    std::vector<std::shared_ptr<const StringBank::Built>> keep{p.bank.latest.load()};
    ASSERT_EQ(keep.back()->registerCount(), 4);

    // The first block holds eight keys on each of the channels 1 and 2; the script then
    // plays over them on both, with the keyswitch keys between.
    auto blocks = script();
    for (int k = 0; k < 8; ++k) {
        blocks[0].addEvent(juce::MidiMessage::noteOn(1, 40 + 3 * k, static_cast<juce::uint8>(90)), k);
        blocks[0].addEvent(juce::MidiMessage::noteOn(2, 40 + 3 * k, static_cast<juce::uint8>(90)), 8 + k);
    }
    for (size_t b = 1; b < blocks.size(); b += 5) {
        const int keyswitch = b % 2 == 0 ? 24 : 25;
        blocks[b].addEvent(juce::MidiMessage::noteOn(1, keyswitch, static_cast<juce::uint8>(90)), 20);
        blocks[b].addEvent(juce::MidiMessage::noteOff(1, keyswitch), 40);
    }
    blocks.insert(blocks.begin() + 1, blocks.front());  // held twice: a second note-on of held keys
    WatchedPlayer player(p, {}, std::move(blocks), 2);
    ASSERT_TRUE(player.runBlocks(10));

    const std::pair<const char*, float> moves[] = {
        {"upperChannel", 1.0f},  {"coupler", 1.0f},      {"register2", 0.0f},      {"keyboardShift", 1.0f},
        {"bassOctave", 1.0f},    {"register4", 0.0f},    {"coupler", 0.0f},        {"manualKeyswitches", 1.0f},
        {"upperChannel", 0.0f},  {"keyboardShift", -12.0f}, {"bassOctave", 2.0f},  {"register1", 0.0f},
        {"register3", 0.0f},     {"coupler", 1.0f},      {"register4", 1.0f},      {"register2", 1.0f},
        {"manualKeyswitches", 0.0f}, {"keyboardShift", 12.0f}, {"upperChannel", 15.0f}, {"bassOctave", 3.0f},
        {"keyboardShift", 0.0f},     {"bassOctave", 0.0f},
    };
    for (const auto& [id, value] : moves) {
        setParameter(p, id, value);
        ASSERT_TRUE(player.runBlocks(8)) << id;
    }
    // The editor's manual lever, for a keyboard without a channel of its own.
    setParameter(p, "upperChannel", 0.0f);
    setParameter(p, "manualKeyswitches", 1.0f);
    for (const int manual : {cbx::upperManual, cbx::lowerManual, cbx::upperManual}) {
        p.requestManual(manual);
        ASSERT_TRUE(player.runBlocks(8)) << manual;
    }
    player.stop();

    expectNothingOnTheAudioThread();
    EXPECT_GT(player.peak.load(), 0.0f);
    EXPECT_EQ(p.bank.latest.load(), keep.back());
}

// Three registers regulated to pluck 4 and 9 ms after the first: keys go down and come up
// at every speed while plucks wait (some of them across blocks, some taken back by a key
// coming up first, all of them by all-notes-off), as the touch moves from none to full
// (which spreads the waits up to four times) and back.
TEST_F(AudioThread, RegulatedPlucksWaitAndTouchMovesUnderPlayedKeysWithoutAllocatingOrWaiting)
{
    DulvaneSingleProcessor p;
    const juce::TemporaryFile file(".json");
    ASSERT_TRUE(file.getFile().replaceWithText(R"({"name": "Regulated", "rules": {"lowNote": 24, "highNote": 96},
      "choirs": [{"name": "8' I"}, {"name": "8' II"}, {"name": "4'", "pitch": "4'"}],
      "registers": [{"name": "8' I", "choir": 1, "regulationMs": 9}, {"name": "8' II", "choir": 2, "regulationMs": 4},
                    {"name": "4'", "choir": 3}]})"));
    juce::String error;
    ASSERT_TRUE(p.loadInstrumentFile(file.getFile(), error)) << error;
    ASSERT_TRUE(prepareAndWatch(p));
    std::vector<std::shared_ptr<const StringBank::Built>> keep{p.bank.latest.load()};

    auto blocks = script();
    for (size_t b = 0; b < blocks.size(); ++b) {
        const int key = 40 + static_cast<int>(b % 30);
        const int velocity = 1 + static_cast<int>((b * 37) % 127);
        blocks[b].addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(velocity)), 300);
        blocks[b].addEvent(juce::MidiMessage::noteOff(1, key), 300 + static_cast<int>(b % 5) * 90);  // often before the jacks
    }
    WatchedPlayer player(p, {}, std::move(blocks), 2);
    ASSERT_TRUE(player.runBlocks(10));
    for (const float touch : {1.0f, 0.3f, 0.0f, 1.0f, 0.7f}) {
        setParameter(p, "touch", touch);
        ASSERT_TRUE(player.runBlocks(12)) << touch;
    }
    player.stop();

    expectNothingOnTheAudioThread();
    EXPECT_GT(player.peak.load(), 0.0f);
    EXPECT_EQ(p.bank.latest.load(), keep.back());
}

// The strings blow up (a board too thin to be stable): the engine's safety check stops
// them, and the render loop clears the tone filter, both reverbs and the pre-delay of the
// blow-up's sound, all on the audio thread.
TEST_F(AudioThread, ClearingAfterABlowUpNeitherAllocatesNorWaits)
{
    const juce::TemporaryFile instrument(".json");
    ASSERT_TRUE(instrument.getFile().replaceWithText(
        R"({"board":{"thicknessM":0.0005,"ribStiffening":1},"rules":{"lowNote":36,"highNote":40}})"));
    DulvaneSingleProcessor p;
    auto* tone = p.parameters.getParameter("tone");
    tone->setValueNotifyingHost(tone->convertTo0to1(0.5f));
    juce::String error;
    ASSERT_TRUE(p.loadInstrumentFile(instrument.getFile(), error)) << error;
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    ASSERT_TRUE(waitUntil([&] { return p.bank.latest.load() != nullptr && !p.bank.building.load(); }));
    p.takeUpImpulseResponseNow();
    bankLock = static_cast<const void*>(&p.bank.lock);
    const std::shared_ptr<const StringBank::Built> keep = p.bank.latest.load();

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer strike, none;
    strike.addEvent(juce::MidiMessage::noteOn(1, 36, static_cast<juce::uint8>(100)), 0);
    const auto stops = p.engine.safetyStopCount();
    resetCounts();
    watching = true;
    p.processBlock(buffer, strike);
    for (int i = 0; i < 200; ++i)
        p.processBlock(buffer, none);
    watching = false;

    expectNothingOnTheAudioThread();
    EXPECT_GT(p.engine.safetyStopCount(), stops);
    EXPECT_EQ(buffer.getMagnitude(0, blockSize), 0.0f);  // everything cleared: silence
}

// The LV2 wrapper's run(): control ports that move every block (the room, the temperament
// and the pitch among them, whose changes start work off the audio thread) and MIDI from
// an atom sequence, in blocks up to four times longer than the host promised.
TEST_F(AudioThread, TheLv2WrappersRunTakesPortsAndMidiWithoutAllocatingOrWaiting)
{
    lv2test::Host host(rate, blockSize);
    ASSERT_TRUE(host.ok());
    auto& p = host.instance().processor();
    ASSERT_TRUE(waitUntil([&] { return p.bank.latest.load() != nullptr && !p.bank.building.load(); }));
    host.run(blockSize);  // the first block outside the watch, as every test here allows
    bankLock = static_cast<const void*>(&p.bank.lock);

    resetCounts();
    for (int b = 0; b < 300; ++b) {
        host.control("volume") = 0.3f + 0.001f * static_cast<float>(b % 100);
        host.control("convRoom") = static_cast<float>((b / 40) % 4);
        host.control("temperament") = static_cast<float>((b / 30) % 3);
        host.control("pitch") = static_cast<float>((b / 50) % 3);
        host.control("ambMute") = static_cast<float>((b / 20) % 2);
        const auto frames = static_cast<uint32_t>(b % 7 == 0 ? 4 * blockSize : 1 + (b * 37) % blockSize);
        const int key = 36 + (b * 5) % 50;
        const lv2test::Host::Events events{{0, juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(90))},
                                           {frames / 2, juce::MidiMessage::noteOff(1, 36 + ((b + 3) * 5) % 50)}};
        watching = true;
        host.run(frames, events);
        watching = false;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    expectNothingOnTheAudioThread();
}

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
