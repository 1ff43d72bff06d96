#include "workers/TunerWorker.h"

#include "tuning/EarTuner.h"

#include <juce_audio_basics/juce_audio_basics.h>

TunerWorker::TunerWorker(StringBank& strings) : juce::Thread("Tuner"), bank(strings) {}

TunerWorker::~TunerWorker()
{
    stopThread(20000);
    latest.store(nullptr);
}

void TunerWorker::follow(const std::array<double, 128>& keyHz, bool wantedNow, bool buffOn) noexcept
{
    tuning.publish(keyHz);
    wanted.store(wantedNow, std::memory_order_relaxed);
    buff.store(buffOn, std::memory_order_relaxed);
}

bool TunerWorker::isReadyFor(const StringBank::Built* build, bool buffOn) const noexcept
{
    const auto table = latest.load();
    return table != nullptr && table->source.get() == build && table->tuningVersion == tuning.version() &&
           table->buffOn == buffOn;
}

void TunerWorker::run()
{
    // The strings ring here as they do on the audio thread, with denormals flushed.
    const juce::ScopedNoDenormals noDenormals;
    tuner::EarTuner ear;
    std::array<double, 128> keyHz{};
    while (!threadShouldExit()) {
        const auto build = bank.latest.load();
        const bool buffOn = buff.load();
        const auto current = latest.load();
        const bool idle = !wanted.load() || build == nullptr || bank.building.load() || tuning.version() == 0;
        if (idle || isReadyFor(build.get(), buffOn)) {
            wait(pollMs);
            continue;
        }

        const std::uint64_t version = tuning.read(keyHz);
        const auto overtaken = [&] {
            return threadShouldExit() || !wanted.load() || bank.building.load() || bank.latest.load() != build ||
                   tuning.version() != version || buff.load() != buffOn;
        };
        const tuner::EarTuner::Strings strings{&build->voices, &build->laterChoirs, build->board, build->sampleRate,
                                               &keyHz, buffOn};
        const double started = juce::Time::getMillisecondCounterHiRes();
        auto table = ear.tune(strings, current.get(), overtaken);
        if (table == nullptr)
            continue;
        table->source = build;
        table->tuningVersion = version;
        lastTableSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        latest.store(std::shared_ptr<const tuner::Table>(std::move(table)));
        ++tablesMade;
    }
}
