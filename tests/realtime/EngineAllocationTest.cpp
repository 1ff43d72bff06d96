// The string engine's audio-thread operations never allocate. The global allocator is
// replaced by one that counts, and a busy scenario (more notes than voices, releases
// with their knock, the pedal, retuning with the tuner's correction, the buff stop,
// board changes, blocks of many sizes) runs with
// every string and board created beforehand and still held by the test, so no object
// can die inside the measured stretch either. A second stretch lets the engine drop the
// last reference: that may free, but still never allocate.

#include "strings/BoardBank.h"
#include "strings/StringAnalysis.h"
#include "voices/RetireQueue.h"
#include "voices/Manuals.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> deallocations{0};

void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded);
    } else {
        p = std::malloc(size);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    if (counting.load(std::memory_order_relaxed)) deallocations.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

struct Counts {
    long allocations = 0, deallocations = 0;
};

template <typename F>
Counts measure(F&& f) {
    allocations = 0;
    deallocations = 0;
    counting = true;
    f();
    counting = false;
    return {allocations.load(), deallocations.load()};
}

struct Strings {
    std::shared_ptr<const cbx::BoardBank> bank, otherBank;
    std::vector<std::shared_ptr<const cbx::VoiceData>> keys = std::vector<std::shared_ptr<const cbx::VoiceData>>(128);

    explicit Strings(double fs) {
        cbx::Instrument instrument;
        std::string error;
        EXPECT_TRUE(cbx::readInstrument(cbx::builtInInstrumentText(), instrument, error)) << error;
        const cbx::Soundboard board = cbx::buildSoundboard(instrument.board, 1.5 * std::min(20000.0, 0.49 * fs));
        bank = std::make_shared<const cbx::BoardBank>(board, 64);
        otherBank = std::make_shared<const cbx::BoardBank>(board, 40);
        for (int key = instrument.rules.lowNote; key <= instrument.rules.highNote; ++key)
            keys[static_cast<std::size_t>(key)] =
                std::make_shared<const cbx::VoiceData>(cbx::analyseString(cbx::designString(instrument, key), board, fs));
    }
};

}  // namespace

TEST(EngineAllocation, BusyScenarioAllocatesNothingOnTheAudioThread) {
    const double fs = 48000.0;
    const Strings strings(fs);
    auto engine = std::make_unique<VoiceEngine>();
    std::vector<double> table(128, 0.0);
    for (int k = 0; k < 128; ++k) table[static_cast<std::size_t>(k)] = 415.0 * std::exp2((k - 69) / 12.0);
    engine->keyFrequency = [&table](int key) { return key >= 0 && key < 128 ? table[static_cast<std::size_t>(key)] : 440.0; };
    engine->prepare(fs);
    engine->setBoardBank(strings.bank);
    std::vector<float> left(4096), right(4096);
    float* channels[2] = {left.data(), right.data()};

    engine->releaseLevel = 1.0f;  // every key release knocks, rubs and brushes
    const Counts counts = measure([&] {
        engine->render(channels, 2, 512, 0.5f);  // adopts the board
        for (int round = 0; round < 3; ++round) {
            engine->buffStop = round != 1;         // the buff on and off under sounding strings
            engine->tunerCorrection = round != 2;  // strings tuned by ear, re-tuned at each change
            for (int key = 31 + round; key < 88; key += 3) {  // far more notes than voices: stealing
                engine->noteOn(key, strings.keys[static_cast<std::size_t>(key)], round);  // each round its choir
                engine->render(channels, 2, 37, 0.5f);
                if (key % 2 == 0) engine->noteOff(key);
            }
            engine->setSustain(true);
            engine->noteOff(31 + round);
            engine->noteOn(60, strings.keys[60]);
            engine->noteOn(60, strings.keys[60]);  // retrigger
            engine->render(channels, 2, 4096, 0.5f);
            engine->setSustain(false);
            engine->coupling = round % 2 == 0;
            table[69] = 440.0 - round;  // retuning re-poles
            engine->render(channels, 2, 1, 0.5f);
            engine->setBoardBank(round % 2 == 0 ? strings.otherBank : strings.bank);  // board adoption
            engine->render(channels, 2, 700, 0.5f);
            engine->allNotesOff();
            engine->render(channels, 2, 512, 0.5f);
        }
        engine->damperMs = 15.0f;
        for (int choir = 0; choir < VoiceEngine::maxChoirs; ++choir)  // every voice of every choir
            for (int key = 40; key < 56; ++key) engine->noteOn(key, strings.keys[static_cast<std::size_t>(key)], choir);
        for (int block = 0; block < 200; ++block) {
            engine->render(channels, 2, 256, 0.5f);
            if (block == 100)
                for (int key = 40; key < 56; ++key) engine->noteOff(key);
        }
    });
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.deallocations, 0);  // the test holds every string and board
}

// What the manuals' tests play through: the strings, an engine on their board, and a
// stereo output of one 512-sample block.
struct ManualsRig {
    static constexpr double fs = 48000.0;
    const Strings strings{fs};
    VoiceEngine engine;
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    float* channels[2] = {left.data(), right.data()};

    ManualsRig() {
        engine.prepare(fs);
        engine.setBoardBank(strings.bank);
    }
};

// Keys through the manuals: two manuals on their channels and coupled, keyswitches, a
// second note-on, the shift and both short octaves, and registers switched under held keys.
TEST(EngineAllocation, TheManualsRouteKeysWithoutAllocating) {
    ManualsRig rig;
    VoiceEngine& engine = rig.engine;
    float** channels = rig.channels;
    const Manuals::Strings& keys = rig.strings.keys;
    std::array<Manuals::Register, cbx::maxRegisters> registers{{{0, cbx::lowerManual, true, &keys},
                                                                 {1, cbx::upperManual, true, &keys},
                                                                 {2, cbx::bothManuals, true, &keys},
                                                                 {0, cbx::upperManual, true, &keys}}};
    Manuals manuals;
    const auto sounds = [](int) { return true; };

    const Counts counts = measure([&] {
        for (int round = 0; round < 6; ++round) {
            const Manuals::Settings settings{round % 3 == 0 ? 0 : 2, round % 2 == 0, round == 3, round - 3, round % 3};
            for (int key = 24; key < 80; key += 5) {
                manuals.noteOn(1, key, settings, registers, engine, sounds);
                manuals.noteOn(2, key, settings, registers, engine, sounds);
                manuals.noteOn(1, key, settings, registers, engine, sounds);  // again, without a note-off
                registers[static_cast<std::size_t>(key % 4)].on = key % 3 != 0;
                engine.render(channels, 2, 64, 0.5f);
                if (key % 2 == 0) {
                    manuals.noteOff(2, key, settings, engine);
                    manuals.noteOff(1, key, settings, engine);
                }
            }
            engine.render(channels, 2, 512, 0.5f);
            manuals.releaseAll();
            engine.allNotesOff();
        }
    });
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.deallocations, 0);  // the test holds every string
}

// Regulated registers and touch: plucks wait, fall due, are taken back by keys coming up
// and cleared by all-notes-off, at every speed and touch, without allocating.
TEST(EngineAllocation, RegulatedPlucksAndTouchWithoutAllocating) {
    ManualsRig rig;
    VoiceEngine& engine = rig.engine;
    float** channels = rig.channels;
    const Manuals::Strings& keys = rig.strings.keys;
    const std::array<Manuals::Register, 3> registers{{{0, cbx::lowerManual, true, &keys, 432.0},
                                                      {1, cbx::lowerManual, true, &keys, 192.0},
                                                      {2, cbx::lowerManual, true, &keys, 0.0}}};
    Manuals manuals;
    Manuals::Settings settings;
    const auto sounds = [](int) { return true; };
    std::int64_t now = 0;

    const Counts counts = measure([&] {
        for (int round = 0; round < 4; ++round) {
            settings.touch = round / 3.0;
            for (int key = 31; key < 88; key += 2) {
                manuals.noteOn(1, key, {now, 1 + (key * 37) % 127}, settings, registers, engine, sounds);
                for (int step = 0; step < 4; ++step) {  // the render stops at each due pluck
                    const std::int64_t end = now + 64;
                    const std::int64_t until = std::min(manuals.nextPluckTime(), end);
                    engine.render(channels, 2, static_cast<int>(until - now), 0.5f);
                    now = until;
                    manuals.playDuePlucks(now, registers, engine);
                }
                if (key % 3 == 0) manuals.noteOff(1, key - 2, settings, engine);  // some before their jacks
            }
            manuals.releaseAll();
            engine.allNotesOff();
            engine.render(channels, 2, 512, 0.5f);
        }
    });
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.deallocations, 0);  // the test holds every string
}

TEST(EngineAllocation, DroppingTheLastReferenceMayFreeButNeverAllocates) {
    const double fs = 48000.0;
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(fs);
    std::shared_ptr<const cbx::VoiceData> data;
    std::shared_ptr<const cbx::BoardBank> bank;
    {
        Strings strings(fs);
        data = strings.keys[60];
        bank = strings.bank;
    }
    engine->setBoardBank(bank);
    engine->noteOn(60, data);
    std::vector<float> out(512);
    float* channels[1] = {out.data()};
    engine->render(channels, 1, 512, 1.0f);
    data.reset();
    engine->setBoardBank(nullptr);
    bank.reset();  // the engine's pending pointer is gone; only `board` in use holds it

    const Counts counts = measure([&] {
        engine->render(channels, 1, 512, 1.0f);  // adopts "no board": the last board reference goes
        engine->allNotesOff();                   // the last string reference goes
        engine->render(channels, 1, 512, 1.0f);
    });
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_GT(counts.deallocations, 0);
}

// With a retire queue the same last references go to the queue instead: nothing is freed
// in the render, and a drain on another thread frees them.
TEST(EngineAllocation, WithARetireQueueTheLastReferencesAreFreedByTheDrain) {
    const double fs = 48000.0;
    RetireQueue retired;
    auto engine = std::make_unique<VoiceEngine>();
    engine->setRetireQueue(&retired);
    engine->prepare(fs);
    std::shared_ptr<const cbx::VoiceData> first, second;
    std::shared_ptr<const cbx::BoardBank> bank;
    {
        Strings strings(fs);
        first = strings.keys[60];
        second = strings.keys[62];
        bank = strings.bank;
    }
    const std::weak_ptr<const cbx::VoiceData> firstWatch = first, secondWatch = second;
    const std::weak_ptr<const cbx::BoardBank> bankWatch = bank;
    engine->setBoardBank(bank);
    engine->noteOn(60, first);
    engine->noteOn(62, second);
    std::vector<float> out(512);
    float* channels[1] = {out.data()};
    engine->render(channels, 1, 512, 1.0f);
    first.reset();
    second.reset();
    engine->setBoardBank(nullptr);
    bank.reset();

    const Counts counts = measure([&] {
        engine->render(channels, 1, 512, 1.0f);  // adopts "no board"
        engine->noteOn(62, engine->voice(1).data);  // the same string again: nothing let go
        engine->allNotesOff();                      // both strings let go
        engine->render(channels, 1, 512, 1.0f);
    });
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.deallocations, 0);
    EXPECT_FALSE(firstWatch.expired());
    EXPECT_FALSE(bankWatch.expired());

    std::thread([&] { retired.drain(); }).join();
    EXPECT_TRUE(firstWatch.expired());
    EXPECT_TRUE(secondWatch.expired());
    EXPECT_TRUE(bankWatch.expired());
}
