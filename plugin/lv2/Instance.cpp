#include "lv2/Instance.h"

#include "lv2/Features.h"
#include "lv2/Ports.h"
#include "processor/SavedState.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace lv2plugin {
namespace {

// Room for the MIDI of one block, reserved once: far more than a host's event buffer holds
// (a few kilobytes). An event that would not fit is dropped rather than allocated for.
constexpr size_t midiCapacity = 65536;
// What the framework's MIDI buffer keeps beside each event's bytes: its position and size.
constexpr size_t midiEventOverhead = sizeof(int32_t) + sizeof(uint16_t);

// The block length the host promises not to exceed, else a generous one; longer blocks are
// cut into pieces of this length.
int maxBlockFrom(const LV2_Feature* const* features, const LV2_URID_Map& map)
{
    for (const char* key : {LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength})
        if (const auto length = intOption(features, map, key); length > 0)
            return static_cast<int>(std::min<int64_t>(length, 1 << 16));
    return 4096;
}

}  // namespace

std::unique_ptr<Instance> Instance::create(double sampleRate, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    if (map == nullptr) {
        std::cerr << "DulvaneSingle: the host offers no URID map (" LV2_URID__map "), which the plug-in needs\n";
        return nullptr;
    }
    return std::unique_ptr<Instance>(new Instance(sampleRate, *map, maxBlockFrom(features, *map)));
}

Instance::Instance(double sampleRate, const LV2_URID_Map& mapFeature, int maxBlockLength)
    : instrument(dynamic_cast<DulvaneSingleProcessor*>(
          juce::createPluginFilterOfType(juce::AudioProcessor::wrapperType_LV2).release())),
      map(mapFeature),
      maxBlock(maxBlockLength)
{
    jassert(instrument != nullptr);
    uris = {urid(LV2_ATOM__Sequence), urid(LV2_MIDI__MidiEvent), urid(LV2_ATOM__String),
            urid(LV2_ATOM__Path),     urid(settingsKey),         urid(legacyStateKey)};
    for (const char* key : savedState::pathKeys)
        pathKeyUrids[key] = urid((juce::String(pathKeyPrefix) + key).toRawUTF8());

    const auto& parameters = instrument->getParameters();
    controls = std::vector<Control>(static_cast<size_t>(parameters.size()));
    for (int i = 0; i < parameters.size(); ++i) {
        auto& control = controls[static_cast<size_t>(i)];
        control.parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        jassert(control.parameter != nullptr);
        control.rendered = instrument->parameters.getRawParameterValue(control.parameter->paramID);
        control.minimum = control.parameter->getNormalisableRange().start;
        control.maximum = control.parameter->getNormalisableRange().end;
        // The port's declared default, as the description generator writes it.
        control.lastSeen = control.parameter->convertFrom0to1(control.parameter->getDefaultValue());
        control.seen = control.lastSeen;
    }

    instrument->setRateAndBufferSizeDetails(sampleRate, maxBlock);
    instrument->prepareToPlay(sampleRate, maxBlock);
    audio.setSize(2, maxBlock);
    midi.ensureSize(midiCapacity);
    startTimer(20);
}

Instance::~Instance()
{
    // The timer may be firing on the message thread right now: stop it from there.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager != nullptr && !messageManager->hasStopMessageBeenSent()) {
        const juce::MessageManagerLock onTheMessageThread;
        stopTimer();
    } else {
        stopTimer();
    }
    instrument->releaseResources();
}

uint32_t Instance::portOfParameter(int index) noexcept
{
    return firstParameterPort + static_cast<uint32_t>(index);
}

void Instance::connect(uint32_t port, void* data) noexcept
{
    if (port == midiInPort)
        midiIn = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == leftOutPort || port == rightOutPort)
        outputs[port - leftOutPort] = static_cast<float*>(data);
    else if (port == freeWheelingPort)
        freeWheeling = static_cast<const float*>(data);
    else if (port >= firstParameterPort && port - firstParameterPort < controls.size())
        controls[port - firstParameterPort].port = static_cast<const float*>(data);
}

void Instance::takeControlValues() noexcept
{
    bool any = false;
    for (auto& control : controls) {
        if (control.port == nullptr)
            continue;
        const float value = *control.port;
        if (value == control.lastSeen || std::isnan(value))
            continue;
        control.lastSeen = value;
        control.seen.store(value, std::memory_order_relaxed);
        auto& parameter = *control.parameter;
        // setValue only stores the value; the listeners are told on the message thread.
        parameter.setValue(parameter.convertTo0to1(std::clamp(value, control.minimum, control.maximum)));
        control.rendered->store(parameter.convertFrom0to1(parameter.getValue()));
        instrument->parameterChangedBeforeListeners(parameter.paramID);
        control.changed.store(true, std::memory_order_release);
        any = true;
    }
    if (any)
        anyChanged.store(true, std::memory_order_release);
}

void Instance::collectMidi(uint32_t start, uint32_t length, uint32_t frames) noexcept
{
    midi.clear();
    midiBytes = 0;
    if (midiIn == nullptr || midiIn->atom.type != uris.sequence)
        return;
    LV2_ATOM_SEQUENCE_FOREACH(midiIn, event)
    {
        if (event->body.type != uris.midiEvent || event->body.size == 0)
            continue;
        // A time outside the block (a host's mistake) plays at its nearer end.
        const auto at = static_cast<uint32_t>(std::clamp<int64_t>(event->time.frames, 0, frames - 1));
        if (at < start || at >= start + length)
            continue;
        const size_t bytes = event->body.size + midiEventOverhead;
        if (midiBytes + bytes > midiCapacity)
            continue;
        midiBytes += bytes;
        midi.addEvent(LV2_ATOM_BODY_CONST(&event->body), static_cast<int>(event->body.size),
                      static_cast<int>(at - start));
    }
}

void Instance::run(uint32_t frames) noexcept
{
    instrument->setNonRealtime(freeWheeling != nullptr && *freeWheeling > 0.5f);
    takeControlValues();
    for (uint32_t start = 0; start < frames;) {
        const uint32_t length = std::min(frames - start, static_cast<uint32_t>(maxBlock));
        collectMidi(start, length, frames);
        audio.setSize(2, static_cast<int>(length), false, false, true);
        audio.clear();
        if (!instrument->isSuspended())
            instrument->processBlock(audio, midi);
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != nullptr)
                std::copy_n(audio.getReadPointer(c), length, outputs[c] + start);
        start += length;
    }
    midi.clear();
}

void Instance::publishPortChanges()
{
    if (!anyChanged.exchange(false, std::memory_order_acq_rel))
        return;
    const juce::ScopedValueSetter<bool> publishingNow(publishing, true);
    for (auto& control : controls) {
        if (!control.changed.exchange(false, std::memory_order_acq_rel))
            continue;
        auto& parameter = *control.parameter;
        const float normalised = parameter.getValue();
        // The processor follows some parameters (the room) through its tree's listener,
        // which the framework would have called had the change come through the tree.
        instrument->parameterChanged(parameter.paramID, parameter.convertFrom0to1(normalised));
        parameter.sendValueChangedMessageToListeners(normalised);
    }
}

}  // namespace lv2plugin
