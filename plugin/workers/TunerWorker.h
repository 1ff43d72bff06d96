#pragma once
// The tuner at work: a background thread that tunes the strings by ear (tuner::EarTuner)
// whenever the tuner's correction is on and the string set, the sample rate, the buff
// stop or the tuning it is played in changed, and publishes the finished table whole
// with an atomic shared-pointer store. The render loop hands the latest table to the
// engine at the start of a block and never waits for it (except when rendering offline);
// until a table for the strings and tuning in use is ready, each string keeps the
// correction the engine solves for it.
//
// It starts only once the string bank has published its build, and stands aside while
// the bank builds, so that stringing the instrument takes no longer because of it. A
// table overtaken by a newer request (a new build, a retuning, the buff, the switch) is
// abandoned at the next string and begun again; the strings and tuning the old one
// shares with the new one are taken over without listening again.
//
// Threads: `follow` on the audio thread (or the thread that prepares while no audio
// runs), wait-free; `run` on the worker's own thread; `latest` loads anywhere. What the
// audio thread lets go of goes to the string bank's retire queue, never freed there.

#include "tuning/TunerTable.h"
#include "tuning/TuningSnapshot.h"
#include "workers/StringBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

class TunerWorker : public juce::Thread {
public:
    static constexpr int pollMs = 10;  // how often the idle worker looks for something to tune

    explicit TunerWorker(StringBank& strings);
    ~TunerWorker() override;

    /// The audio thread, once per block: the tuning in play, whether the tuner's
    /// correction is wanted and whether the buff is on. Wait-free, allocation-free.
    void follow(const std::array<double, 128>& keyHz, bool wanted, bool buffOn) noexcept;

    /// Whether `latest` is the table for `build`, the tuning last followed and `buffOn`.
    bool isReadyFor(const StringBank::Built* build, bool buffOn) const noexcept;

    void run() override;

    std::atomic<std::shared_ptr<const tuner::Table>> latest;
    std::atomic<double> lastTableSeconds{0.0};  // how long the last table took to make
    std::atomic<int> tablesMade{0};

private:
    StringBank& bank;
    TuningSnapshot tuning;
    std::atomic<bool> wanted{false};
    std::atomic<bool> buff{false};

    JUCE_DECLARE_NON_COPYABLE(TunerWorker)
};
