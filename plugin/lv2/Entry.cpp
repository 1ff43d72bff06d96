// The LV2 entry points: the plug-in's descriptor (instantiate, ports, run, state) and its
// user interface's descriptor, each the only one of its kind in this binary.

#include "lv2/Editor.h"
#include "lv2/Features.h"
#include "lv2/Instance.h"
#include "lv2/Ports.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <iostream>

namespace {

using lv2plugin::Editor;
using lv2plugin::Instance;

Instance& instanceOf(LV2_Handle handle) { return *static_cast<Instance*>(handle); }
Editor& editorOf(LV2UI_Handle handle) { return *static_cast<Editor*>(handle); }

const void* pluginExtensionData(const char* uri)
{
    static const LV2_State_Interface state{
        [](LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t,
           const LV2_Feature* const* features) { return instanceOf(handle).save(store, stateHandle, features); },
        [](LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, uint32_t,
           const LV2_Feature* const* features) { return instanceOf(handle).restore(retrieve, stateHandle, features); }};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor pluginDescriptor{
    lv2plugin::uri,
    [](const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
        return Instance::create(sampleRate, features).release();
    },
    [](LV2_Handle handle, uint32_t port, void* data) { instanceOf(handle).connect(port, data); },
    [](LV2_Handle) {},
    [](LV2_Handle handle, uint32_t frames) { instanceOf(handle).run(frames); },
    [](LV2_Handle) {},
    [](LV2_Handle handle) { delete &instanceOf(handle); },
    pluginExtensionData};

const void* uiExtensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idle{[](LV2UI_Handle handle) { return editorOf(handle).idle(); }};
    static const LV2UI_Resize resize{nullptr, [](LV2UI_Feature_Handle handle, int width, int height) {
                                         return editorOf(handle).resizeFromHost(width, height);
                                     }};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}

const LV2UI_Descriptor uiDescriptor{
    lv2plugin::uiUri,
    [](const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
       LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
        using lv2plugin::featureData;
        auto* instance = static_cast<Instance*>(const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI)));
        void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
        if (instance == nullptr || parent == nullptr) {
            std::cerr << "DulvaneSingle: the editor needs the host's instance access and a parent window\n";
            return nullptr;
        }
        return new Editor(*instance, write, controller, parent,
                          static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize)),
                          static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch)), widget);
    },
    [](LV2UI_Handle handle) { delete &editorOf(handle); },
    [](LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {
        // The processor takes the ports' values itself, and the editor shows the processor.
    },
    uiExtensionData};

}  // namespace

extern "C" {

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &pluginDescriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}

}  // extern "C"
