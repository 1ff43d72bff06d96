#pragma once
// The LV2 plug-in's names and port numbers. The fixed ports come first: the MIDI input,
// the two audio outputs and the host's free-wheeling switch (a bounce or export, when the
// host renders faster than real time). Then one control input per parameter, in the
// processor's order, its symbol the parameter's identifier: a parameter appended to the
// processor appends a port, and no port is ever renumbered.

#include <cstdint>

namespace lv2plugin {

inline constexpr const char* uri = "https://dulvane.invalid/plugins/single";
inline constexpr const char* uiUri = "https://dulvane.invalid/plugins/single:UI";
inline constexpr const char* binaryName = "libDulvaneSingle.so";

inline constexpr uint32_t midiInPort = 0;
inline constexpr uint32_t leftOutPort = 1;
inline constexpr uint32_t rightOutPort = 2;
inline constexpr uint32_t freeWheelingPort = 3;
inline constexpr uint32_t firstParameterPort = 4;

// Symbols of the fixed ports (JACK hosts name their ports by them); no parameter may take one.
inline constexpr const char* fixedPortSymbols[] = {"in", "audio_out_1", "audio_out_2", "freeWheeling"};

// The state's properties: the processor's settings as XML text, and each file path apart,
// as an LV2 path the host maps (a session moved to another folder or machine keeps its
// files). Their names are the plug-in's URI with a fragment.
inline constexpr const char* settingsKey = "https://dulvane.invalid/plugins/single#settings";
inline constexpr const char* pathKeyPrefix = "https://dulvane.invalid/plugins/single#";
// What the framework's LV2 wrapper stored until this plug-in had ports: the processor's
// saved state, base64-encoded in the framework's own alphabet, as one string.
inline constexpr const char* legacyStateKey = "https://dulvane.invalid/plugins/single:StateString";

}  // namespace lv2plugin
