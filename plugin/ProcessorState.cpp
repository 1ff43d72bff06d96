// The processor's saved state: what the host (or the standalone wrapper's settings file)
// keeps between sessions. Until the state is defined, the processor saves nothing and
// ignores whatever it is handed, so every session starts from the defaults.

#include "DulvaneSingleProcessor.h"

void DulvaneSingleProcessor::getStateInformation(juce::MemoryBlock&) {}

void DulvaneSingleProcessor::setStateInformation(const void*, int) {}
