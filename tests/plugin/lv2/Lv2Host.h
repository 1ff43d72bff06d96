#pragma once
// An LV2 host in miniature for the wrapper's tests: it loads nothing, but calls the
// plug-in's descriptor (linked into the test) exactly as a host calls it through the
// bundle: URID map, the block-length options, MIDI as an atom sequence, audio and control
// ports, state saved into and restored from a property table with a map-path feature
// that makes paths relative to a session folder. Everything on the calling thread except
// where a test says otherwise.

#include "lv2/Instance.h"
#include "lv2/Ports.h"

#include <gtest/gtest.h>

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace lv2test {

class UridMap {
public:
    LV2_URID map(const char* uri)
    {
        const auto [it, added] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
        return it->second;
    }
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle handle, const char* uri) {
                             return static_cast<UridMap*>(handle)->map(uri);
                         }};

private:
    std::map<std::string, LV2_URID> ids;
};

/// One map for the whole test process, as a host has one for every plug-in it loads: a
/// state saved from one instance is keyed alike for the next.
inline UridMap& processMap()
{
    static UridMap map;
    return map;
}

/// A saved state: property -> (type, bytes).
struct Property {
    uint32_t type;
    std::string bytes;
};
using State = std::map<LV2_URID, Property>;

/// Paths inside `folder` are stored relative to it; others as they are.
struct PathMapper {
    std::string folder;  // with a trailing '/'
    LV2_State_Map_Path feature{this,
                               [](LV2_State_Map_Path_Handle handle, const char* path) {
                                   const auto& base = static_cast<PathMapper*>(handle)->folder;
                                   const std::string p(path);
                                   return strdup(p.rfind(base, 0) == 0 ? p.substr(base.size()).c_str() : path);
                               },
                               [](LV2_State_Map_Path_Handle handle, const char* path) {
                                   const std::string p(path);
                                   return strdup(p.empty() || p[0] == '/'
                                                     ? path
                                                     : (static_cast<PathMapper*>(handle)->folder + p).c_str());
                               }};
};

class Host {
public:
    explicit Host(double rate = 48000.0, int32_t maxBlockLength = 512) : maxBlock(maxBlockLength)
    {
        options[0] = {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                      map.map(LV2_ATOM__Int), &maxBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        descriptor = lv2_descriptor(0);
        handle = descriptor->instantiate(descriptor, rate, "/nonexistent/DulvaneSingle.lv2/", features);
        if (handle == nullptr)
            return;
        const auto parameterCount = static_cast<size_t>(instance().processor().getParameters().size());
        controls.resize(parameterCount);
        for (size_t i = 0; i < parameterCount; ++i) {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(instance().processor().getParameters()[static_cast<int>(i)]);
            controls[i] = parameter->convertFrom0to1(parameter->getDefaultValue());
            descriptor->connect_port(handle, lv2plugin::firstParameterPort + static_cast<uint32_t>(i), &controls[i]);
        }
        left.resize(static_cast<size_t>(maxBlock) * 4);
        right.resize(left.size());
        descriptor->connect_port(handle, lv2plugin::midiInPort, sequence.data());
        descriptor->connect_port(handle, lv2plugin::leftOutPort, left.data());
        descriptor->connect_port(handle, lv2plugin::rightOutPort, right.data());
        descriptor->connect_port(handle, lv2plugin::freeWheelingPort, &freeWheeling);
        descriptor->activate(handle);
    }
    ~Host()
    {
        if (handle != nullptr) {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }

    bool ok() const { return handle != nullptr; }
    lv2plugin::Instance& instance() { return *static_cast<lv2plugin::Instance*>(handle); }

    /// The control port's value of the parameter with this identifier.
    float& control(const juce::String& id)
    {
        const auto& parameters = instance().processor().getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter*>(parameters[i])->paramID == id)
                return controls[static_cast<size_t>(i)];
        ADD_FAILURE() << "no parameter " << id;
        return freeWheeling;
    }

    using Events = std::vector<std::pair<uint32_t, juce::MidiMessage>>;

    /// Runs one block of `frames` (up to four times the promised maximum) with MIDI events
    /// at frame offsets; the output is in left/right. Allocates nothing itself.
    void run(uint32_t frames, const Events& events = {})
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence.data()), sequence.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        for (const auto& [at, message] : events) {
            lv2_atom_forge_frame_time(&forge, at);
            lv2_atom_forge_atom(&forge, static_cast<uint32_t>(message.getRawDataSize()), midiEvent);
            lv2_atom_forge_write(&forge, message.getRawData(), static_cast<uint32_t>(message.getRawDataSize()));
        }
        lv2_atom_forge_pop(&forge, &frame);
        descriptor->run(handle, frames);
    }

    State save(PathMapper* paths = nullptr)
    {
        State state;
        const LV2_Feature mapPath{LV2_STATE__mapPath, paths != nullptr ? &paths->feature : nullptr};
        const LV2_Feature* stateFeatures[] = {paths != nullptr ? &mapPath : nullptr, nullptr};
        stateInterface()->save(
            handle,
            [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
                (*static_cast<State*>(h))[key] = {type, std::string(static_cast<const char*>(value), size)};
                return LV2_STATE_SUCCESS;
            },
            &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, stateFeatures);
        return state;
    }

    LV2_State_Status restore(State& state, PathMapper* paths = nullptr)
    {
        const LV2_Feature mapPath{LV2_STATE__mapPath, paths != nullptr ? &paths->feature : nullptr};
        const LV2_Feature* stateFeatures[] = {paths != nullptr ? &mapPath : nullptr, nullptr};
        return stateInterface()->restore(
            handle,
            [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
                auto& table = *static_cast<State*>(h);
                const auto it = table.find(key);
                if (it == table.end())
                    return nullptr;
                *size = it->second.bytes.size();
                *type = it->second.type;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return it->second.bytes.data();
            },
            &state, 0, stateFeatures);
    }

    UridMap& map = processMap();
    std::vector<float> left, right;
    float freeWheeling = 0.0f;

private:
    const LV2_State_Interface* stateInterface()
    {
        return static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    }

    int32_t maxBlock;
    LV2_URID midiEvent = map.map(LV2_MIDI__MidiEvent);
    LV2_Atom_Forge forge = [this] {
        LV2_Atom_Forge made;
        lv2_atom_forge_init(&made, &map.feature);  // maps its URIs: once, not in every block
        return made;
    }();
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[4]{&mapFeature, &optionsFeature, &bounded, nullptr};
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<float> controls;
    std::vector<uint64_t> sequence = std::vector<uint64_t>(8192);
};

}  // namespace lv2test
