#include "StringBank.h"

#include "Soundboard.h"
#include "StringAnalysis.h"
#include "StringLayout.h"

#include <algorithm>
#include <cmath>

StringBank::StringBank() : juce::Thread("StringBank") {}

StringBank::~StringBank()
{
    stopThread(20000);
    latest.store(nullptr);
}

void StringBank::request()
{
    {
        // Under the lock so that the builder's "nothing newer arrived, so we are done" check
        // cannot interleave with a new request and clear `building` while it is pending.
        const juce::ScopedLock sl(lock);
        building = true;
        ++generation;
    }
    notify();
}

bool StringBank::loadInstrument(const std::string& text, const juce::File& file, juce::String& error)
{
    cbx::Instrument parsed;
    std::string message;
    if (!cbx::readInstrument(text, parsed, message)) {
        error = juce::String::fromUTF8(message.c_str());
        return false;
    }
    {
        const juce::ScopedLock sl(lock);
        instrument = std::move(parsed);
        sourcePath = file.getFullPathName();
    }
    request();
    return true;
}

void StringBank::setSampleRate(double rate)
{
    {
        const juce::ScopedLock sl(lock);
        if (rate == sampleRate)  // a NaN never compares equal, so it counts as a change
            return;
        sampleRate = rate;
    }
    request();
}

void StringBank::run()
{
    int lastGeneration = 0;
    for (;;) {
        if (threadShouldExit())
            return;
        retired.drain();
        if (lastGeneration == generation.load()) {
            wait(retireDrainMs);
            continue;
        }

        cbx::Instrument definition;
        double fs = 0.0;
        {
            const juce::ScopedLock sl(lock);
            definition = instrument;
            fs = sampleRate;
            lastGeneration = generation.load();
        }

        // Without a usable rate there is nothing to build for: the request is consumed and
        // `building` stays set until a later request completes.
        if (!(fs > 0.0) || !std::isfinite(fs))
            continue;

        const double fmaxHz = 1.5 * std::min(20000.0, 0.49 * fs);
        const cbx::Soundboard soundboard = cbx::buildSoundboard(definition.board, fmaxHz);

        auto build = std::make_shared<Built>();
        build->voices.resize(128);
        build->sampleRate = fs;

        const int firstKey = std::max(definition.rules.lowNote, 0);
        const int lastKey = std::min(definition.rules.highNote, 127);
        int count = 0;
        progress = 0;
        for (int key = firstKey; key <= lastKey; ++key) {
            if (threadShouldExit() || generation.load() != lastGeneration)
                break;
            retired.drain();
            const cbx::StringDesign design = cbx::designString(definition, key);
            build->voices[static_cast<size_t>(key)] =
                std::make_shared<const cbx::VoiceData>(cbx::analyseString(design, soundboard, fs));
            ++count;
            progress = count;
        }

        if (threadShouldExit())
            return;
        if (generation.load() != lastGeneration)
            continue;  // overtaken: start the newest request at once

        build->board = std::make_shared<const cbx::BoardBank>(soundboard, boardModeLimit);
        builtCount = count;
        latest.store(std::shared_ptr<const Built>(std::move(build)));
        {
            const juce::ScopedLock sl(lock);
            if (generation.load() == lastGeneration)
                building = false;
        }
    }
}
