#pragma once
// Looking up what an LV2 host offers: a feature's data by URI, and a whole-number option
// (such as the longest block it will run). Any thread; no allocation.

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>

namespace lv2plugin {

/// The data of the feature named `uri`, or nullptr when the host does not offer it.
inline const void* featureData(const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

/// The host's option `key` as a whole number (an atom Int or Long), or 0 when it gives none.
inline int64_t intOption(const LV2_Feature* const* features, const LV2_URID_Map& map, const char* key) noexcept
{
    const auto* option = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    if (option == nullptr)
        return 0;
    const LV2_URID wanted = map.map(map.handle, key);
    const LV2_URID intType = map.map(map.handle, LV2_ATOM__Int);
    const LV2_URID longType = map.map(map.handle, LV2_ATOM__Long);
    for (; option->key != 0 || option->value != nullptr; ++option) {
        if (option->key != wanted || option->value == nullptr)
            continue;
        if (option->type == intType && option->size == sizeof(int32_t))
            return *static_cast<const int32_t*>(option->value);
        if (option->type == longType && option->size == sizeof(int64_t))
            return *static_cast<const int64_t*>(option->value);
    }
    return 0;
}

}  // namespace lv2plugin
