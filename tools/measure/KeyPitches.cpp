#include "KeyPitches.h"

#include "Renderer.h"
#include "processor/DulvaneSingleProcessor.h"
#include "processor/Parameters.h"
#include "tuning/HeardPitch.h"

#include <cmath>
#include <memory>

namespace measure {

namespace {

constexpr int blockSize = 512;
constexpr double heldSeconds = 1.0;
constexpr double everySeconds = 2.0;

bool setUp(DulvaneSingleProcessor& processor, const Setting& setting, std::string& error)
{
    if (!setting.instrument.empty()) {
        juce::String message;
        if (!processor.loadLibraryInstrument(juce::String::fromUTF8(setting.instrument.c_str()), message)) {
            error = "instrument not loaded: " + message.toStdString();
            return false;
        }
    }
    const std::vector<render::ParameterSetting> parameters{
        {"coupled", "on"},
        {"ambMute", "on"},
        {"convMute", "on"},
        {"pitch", setting.pitch},
        {"temperament", setting.temperament},
        {"tunerCorrection", setting.correction ? "on" : "off"},
        {"register1", setting.choir == 0 ? "on" : "off"},
        {"register2", setting.choir == 1 ? "on" : "off"},
        {"register3", setting.choir == 2 ? "on" : "off"},
        {"register4", "off"},
    };
    for (const auto& parameter : parameters)
        if (!render::applyParameter(processor, parameter, error))
            return false;
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(setting.sampleRate, blockSize);
    processor.prepareToPlay(setting.sampleRate, blockSize);
    processor.handleUpdateNowIfNeeded();
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    while (processor.bank.latest.load() == nullptr || processor.bank.building.load()) {
        if (juce::Time::getMillisecondCounterHiRes() > deadline) {
            error = "the instrument was not strung within two minutes";
            return false;
        }
        juce::Thread::sleep(1);
    }
    processor.takeUpImpulseResponseNow();
    if (!processor.takeUpTunerTableNow()) {
        error = "the strings were not tuned within two minutes";
        return false;
    }
    return true;
}

const StringBank::Built::Strings* choirStrings(const StringBank::Built& build, int choir)
{
    if (choir == 0)
        return &build.voices;
    const auto later = static_cast<std::size_t>(choir - 1);
    return later < build.laterChoirs.size() ? &build.laterChoirs[later] : nullptr;
}

}  // namespace

bool keyPitches(const Setting& setting, const std::vector<int>& keys, std::vector<KeyPitch>& pitches,
                std::string& error)
{
    pitches.clear();
    auto processor = std::make_unique<DulvaneSingleProcessor>();
    if (!setUp(*processor, setting, error))
        return false;
    const auto build = processor->bank.latest.load();
    const auto* strings = build ? choirStrings(*build, setting.choir) : nullptr;
    if (strings == nullptr) {
        error = "the instrument has no choir " + std::to_string(setting.choir + 1);
        return false;
    }
    std::vector<int> played = keys;
    if (played.empty())
        for (int key = 0; key < static_cast<int>(strings->size()) && key < 128; ++key)
            if ((*strings)[static_cast<std::size_t>(key)] != nullptr)
                played.push_back(key);

    const double fs = setting.sampleRate;
    const auto held = static_cast<int>(heldSeconds * fs);
    const auto every = static_cast<int>(everySeconds * fs);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> sound(static_cast<std::size_t>(held));
    tuner::PitchListener ear;
    for (const int key : played) {
        const auto index = static_cast<std::size_t>(key);
        if (key < 0 || key >= 128 || index >= strings->size() || (*strings)[index] == nullptr)
            continue;
        for (int done = 0; done < every; done += blockSize) {
            midi.clear();
            if (done == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)), 0);
            if (done <= held && held < done + blockSize)
                midi.addEvent(juce::MidiMessage::noteOff(1, key), held - done);
            block.clear();
            processor->processBlock(block, midi);
            for (int j = 0; j < blockSize && done + j < held; ++j)
                sound[static_cast<std::size_t>(done + j)] = block.getSample(0, j);
        }
        KeyPitch pitch;
        pitch.key = key;
        pitch.tableHz = processor->tuning.keyFrequency(key) * (*strings)[index]->pitchFactor;
        const auto heard = ear.listen(sound.data(), sound.size(), fs, pitch.tableHz);
        pitch.peakCents = tuner::PitchListener::cents(heard.peakHz, pitch.tableHz);
        pitch.seriesCents = tuner::PitchListener::cents(heard.seriesHz, pitch.tableHz);
        pitches.push_back(pitch);
    }
    return true;
}

int choirCount(const std::string& instrument)
{
    DulvaneSingleProcessor processor;
    Setting setting;
    setting.instrument = instrument;
    std::string error;
    if (!setUp(processor, setting, error))
        return 0;
    const auto build = processor.bank.latest.load();
    return build ? 1 + static_cast<int>(build->laterChoirs.size()) : 0;
}

}  // namespace measure
