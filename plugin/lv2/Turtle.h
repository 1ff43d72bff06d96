#pragma once
// The LV2 bundle's description, written by the build from the processor's parameters
// (tools: the description generator in this folder): manifest.ttl names the plug-in, its
// user interface and their binary; dsp.ttl the plug-in with its ports; ui.ttl what the
// user interface needs from a host.

#include "lv2/ControlPorts.h"

#include <string>
#include <vector>

namespace lv2plugin {

std::string manifestTtl();
std::string dspTtl(const std::vector<ControlPort>& parameters, const juce::String& name,
                   const juce::String& description, const juce::String& maker, int minorVersion, int microVersion);
std::string uiTtl();

}  // namespace lv2plugin
