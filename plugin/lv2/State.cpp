// The plug-in's LV2 state: the processor's saved state as its XML text (property
// "#settings", an atom String), with each file path it holds (the instrument file, the
// impulse response, the tuning files) taken out and stored apart as an atom Path that the
// host's map-path feature made abstract, so that a session moved with its files finds them
// again. Nothing is written into the state's folder: the tuning files' texts already travel
// in the settings, and the instrument and the room are referred to where they lie.
//
// A session saved before the plug-in had ports holds the framework wrapper's single
// string instead ("…:StateString", the state's bytes in the framework's base64); it is
// restored as it always was. Anything else a host hands back is read by the processor's
// own guarded reader and ignored when it is no state of ours.
//
// Host's instantiation thread, never beside run().

#include "lv2/Features.h"
#include "lv2/Instance.h"
#include "lv2/Ports.h"
#include "processor/SavedState.h"

#include <cstdlib>
#include <cstring>

namespace lv2plugin {
namespace {

constexpr uint32_t portableValue = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

// The processor's wire form around XML text: "VC2!", the text's length, the text, a zero.
juce::MemoryBlock wrapped(const char* text, size_t length)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.write("VC2!", 4);
    out.writeInt(static_cast<int>(length + 1));
    out.write(text, length);
    out.writeByte(0);
    return block;
}

// A string property's text without the terminating zero (and never past the value).
juce::String textOf(const void* data, size_t size)
{
    const auto* text = static_cast<const char*>(data);
    return juce::String::fromUTF8(text, static_cast<int>(strnlen(text, size)));
}

// A path the host's map-path feature made, handed back to be freed as the host asks.
void releasePath(const LV2_State_Free_Path* freePath, char* path)
{
    if (path == nullptr)
        return;
    if (freePath != nullptr)
        freePath->free_path(freePath->handle, path);
    else
        std::free(path);
}

}  // namespace

LV2_State_Status Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                const LV2_Feature* const* features)
{
    juce::MemoryBlock block;
    instrument->getStateInformation(block);
    juce::ValueTree state = savedState::read(block.getData(), static_cast<int>(block.getSize()));
    if (!state.isValid())
        return LV2_STATE_ERR_UNKNOWN;

    // A port's change reaches the processor's tree only once its listeners heard of it:
    // the values the render loop plays are the ones to keep.
    for (auto& control : controls) {
        auto child = state.getChildWithProperty("id", control.parameter->paramID);
        if (child.isValid())
            child.setProperty("value", control.rendered->load(), nullptr);
    }

    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(featureData(features, LV2_STATE__mapPath));
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(featureData(features, LV2_STATE__freePath));
    for (const char* key : savedState::pathKeys) {
        const juce::String path = state.getProperty(key).toString();
        state.removeProperty(key, nullptr);
        if (path.isEmpty())
            continue;
        char* abstract = mapPath != nullptr ? mapPath->abstract_path(mapPath->handle, path.toRawUTF8()) : nullptr;
        const char* stored = abstract != nullptr ? abstract : path.toRawUTF8();
        store(handle, pathKeyUrids.at(key), stored, std::strlen(stored) + 1, uris.path, portableValue);
        releasePath(freePath, abstract);
    }

    const auto xml = state.createXml();
    if (xml == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    const juce::String text = xml->toString(juce::XmlElement::TextFormat().singleLine());
    return store(handle, uris.settings, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, uris.string, portableValue);
}

LV2_State_Status Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                   const LV2_Feature* const* features)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;

    if (const void* settings = retrieve(handle, uris.settings, &size, &type, &flags)) {
        if (type != uris.string)
            return LV2_STATE_ERR_BAD_TYPE;
        const auto* text = static_cast<const char*>(settings);
        const auto block = wrapped(text, strnlen(text, size));
        juce::ValueTree state = savedState::read(block.getData(), static_cast<int>(block.getSize()));
        if (!state.isValid())
            return LV2_STATE_ERR_UNKNOWN;  // no state of ours: nothing changes

        const auto* mapPath = static_cast<const LV2_State_Map_Path*>(featureData(features, LV2_STATE__mapPath));
        const auto* freePath = static_cast<const LV2_State_Free_Path*>(featureData(features, LV2_STATE__freePath));
        for (const char* key : savedState::pathKeys) {
            const void* stored = retrieve(handle, pathKeyUrids.at(key), &size, &type, &flags);
            if (stored == nullptr || type != uris.path)
                continue;
            const juce::String abstract = textOf(stored, size);
            char* absolute =
                mapPath != nullptr ? mapPath->absolute_path(mapPath->handle, abstract.toRawUTF8()) : nullptr;
            state.setProperty(key, absolute != nullptr ? juce::String::fromUTF8(absolute) : abstract, nullptr);
            releasePath(freePath, absolute);
        }

        juce::MemoryBlock complete;
        if (const auto xml = state.createXml())
            juce::AudioProcessor::copyXmlToBinary(*xml, complete);
        instrument->setStateInformation(complete.getData(), static_cast<int>(complete.getSize()));
        return LV2_STATE_SUCCESS;
    }

    if (const void* legacy = retrieve(handle, uris.legacyState, &size, &type, &flags)) {
        if (type != uris.string)
            return LV2_STATE_ERR_BAD_TYPE;
        // "<byte count>.<characters>": the framework's decoder would set aside whatever
        // count the text claims, so one that six bits per character cannot fill is refused.
        const juce::String encoded = textOf(legacy, size);
        const int dot = encoded.indexOfChar('.');
        const juce::String count = encoded.substring(0, dot);
        const juce::int64 characters = encoded.length() - dot - 1;
        if (dot <= 0 || dot > 10 || !count.containsOnly("0123456789") ||
            count.getLargeIntValue() * 8 > characters * 6 + 8)
            return LV2_STATE_ERR_UNKNOWN;
        juce::MemoryBlock block;
        if (!block.fromBase64Encoding(encoded))
            return LV2_STATE_ERR_UNKNOWN;
        instrument->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        return LV2_STATE_SUCCESS;
    }
    return LV2_STATE_ERR_NO_PROPERTY;
}

}  // namespace lv2plugin
