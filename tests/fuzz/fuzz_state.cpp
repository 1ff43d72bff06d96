// Any byte string as a saved state: restored into the processor, which then plays a note
// with every sample finite and inside -1 .. 1. One processor serves the whole run (a fresh
// one per input would build its strings each time); before each input it gets back the
// state it started with and is silenced (voices, reverb tails, ramps), so that inputs do
// not influence each other. The restore's request for the convolution is left unserved:
// the impulse-response harness covers the loader, and a state may name any file here.
#include "FuzzProcessor.h"

#include <cstdint>

namespace {

fuzz::ProcessorFixture* fixture = nullptr;
juce::MemoryBlock startState;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture = new fuzz::ProcessorFixture;  // lives as long as the process
    fixture->processor->getStateInformation(startState);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;  // no saved state comes near a megabyte
    DulvaneSingleProcessor& processor = *fixture->processor;
    processor.setStateInformation(startState.getData(), static_cast<int>(startState.getSize()));
    fixture->silence();

    processor.setStateInformation(data, static_cast<int>(size));
    fixture->renderNote();
    return 0;
}
