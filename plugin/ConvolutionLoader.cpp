// Requests for the convolution's impulse response. A change of the room choice, a new
// impulse-response file and every prepareToPlay raise `irDirty` and an async update; the
// message thread then serves them all at once in handleAsyncUpdate. Until the convolution
// joins, serving a request only consumes it.

#include "DulvaneSingleProcessor.h"

void DulvaneSingleProcessor::parameterChanged(const juce::String& parameterID, float)
{
    // May run on any thread, the audio thread included: an atomic flag and the updater only.
    if (parameterID == ParameterIds::convRoom) {
        irDirty = true;
        triggerAsyncUpdate();
    }
}

void DulvaneSingleProcessor::handleAsyncUpdate()
{
    if (currentSampleRate <= 0.0)
        return;  // served after the first prepareToPlay
    irDirty.exchange(false);
}
