#pragma once
// The string bank: a background thread that owns the instrument definition and, whenever
// the instrument or the sample rate changes, builds a complete playable string set off the
// audio thread. A build is the soundboard's real-time bank of modes plus one analysed
// string (cbx::VoiceData) per MIDI key of the compass, in every choir, and for each
// register that plucks unlike its choir the same strings analysed for its pluck. Each finished build is published
// whole with an atomic shared-pointer store; the render loop picks up the latest one at the
// start of every block and never waits for this thread. A build overtaken by a newer
// request is abandoned at the next key boundary, so only the newest request is published.
//
// Threads: loadInstrument on the message thread, setSampleRate on the thread that prepares
// the processor, run on the bank's own thread, `latest` loads on the audio thread. `lock`
// guards only the inputs (instrument, source path, sample rate) and is held just for copies.
//
// The bank also takes back what the audio thread lets go of: the render loop and the
// engine leave replaced builds, boards and voice data in `retired`, and this thread
// drains it every few milliseconds (between keys while it builds), so their memory is
// freed here rather than in the render.

#include "instrument/Instrument.h"
#include "strings/BoardBank.h"
#include "voices/RetireQueue.h"
#include "voices/VoiceData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class StringBank : public juce::Thread {
public:
    /// One finished string set. Immutable once published.
    struct Built {
        using Strings = std::vector<std::shared_ptr<const cbx::VoiceData>>;  // 128, by MIDI key; empty where none
        Strings voices;                     // the first choir's strings (an instrument without choirs: all of them)
        std::vector<Strings> laterChoirs;   // the second and third choir's, when the instrument has them
        std::vector<std::string> choirNames;  // one per choir; empty for an instrument without choirs
        std::vector<cbx::Register> registers;  // as they play: the file's list or one per choir
        std::vector<Strings> ownPlucks;        // per register: its plucks where unlike its choir's, else empty
        std::shared_ptr<const cbx::BoardBank> board;  // up to 64 modes
        double sampleRate = 0.0;                      // the rate the strings were analysed for

        int choirCount() const noexcept { return 1 + static_cast<int>(laterChoirs.size()); }
        const Strings& choir(int c) const noexcept { return c == 0 ? voices : laterChoirs[static_cast<size_t>(c - 1)]; }
        int registerCount() const noexcept { return static_cast<int>(registers.size()); }
        /// What register r plucks each key's string with: its own analysis where it plucks
        /// unlike its choir (a lute or leather register), else its choir's strings.
        const Strings& registerStrings(int r) const noexcept
        {
            const Strings& own = ownPlucks[static_cast<size_t>(r)];
            return own.empty() ? choir(registers[static_cast<size_t>(r)].choir) : own;
        }
    };

    static constexpr int boardModeLimit = 64;
    static constexpr int retireDrainMs = 10;  // how often the idle thread drains `retired`

    StringBank();
    ~StringBank() override;

    /// Parses instrument text and, on success, queues a rebuild for it. On failure returns
    /// false with the reader's message in `error` and changes nothing at all.
    bool loadInstrument(const std::string& text, const juce::File& file, juce::String& error);

    /// Queues a rebuild when the rate differs from the one the strings are built for.
    void setSampleRate(double rate);

    void run() override;

    juce::CriticalSection lock;
    cbx::Instrument instrument;  // guarded by lock
    juce::String sourcePath;     // guarded by lock; empty for the built-in instrument
    double sampleRate = 0.0;     // guarded by lock

    std::atomic<std::shared_ptr<const Built>> latest;
    std::atomic<int> generation{0};
    std::atomic<bool> building{false};
    std::atomic<int> builtCount{0};  // keys of the first choir in the latest build
    std::atomic<int> progress{0};  // strings analysed so far by the build under way

    RetireQueue retired;  // filled by the audio thread, drained by this one

private:
    void request();

    JUCE_DECLARE_NON_COPYABLE(StringBank)
};
