// Requests for the convolution's impulse response. A change of the room choice, a new
// impulse-response file, a restored state and every prepareToPlay raise `irDirty` and an
// async update; the message thread then serves them all at once in handleAsyncUpdate,
// which generates the room or reads the file, conditions the response, partitions it for
// the room convolution and leaves it in `pendingResponse` for the audio thread to hand to
// the convolution. `loadedRoom` remembers what was loaded, so
// choosing the room that already plays loads nothing.

#include "processor/DulvaneSingleProcessor.h"

#include "RoomResponse.h"
#include "processor/BlockLog.h"
#include "rooms/ResponsePreparation.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int fileChoice = generatedRoomCount;  // "Impulse response file", after the rooms

juce::AudioBuffer<float> roomBuffer(int room, double sampleRate)
{
    const RoomResponse response = makeRoomResponse(room, sampleRate);
    juce::AudioBuffer<float> buffer(2, response.numSamples());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom(c, 0, response.channels[static_cast<size_t>(c)].data(), response.numSamples());
    return buffer;
}

}  // namespace

void DulvaneSingleProcessor::parameterChanged(const juce::String& parameterID, float)
{
    // May run on any thread, the audio thread included: an atomic flag and the updater only.
    if (parameterID == ParameterIds::convRoom) {
        irDirty = true;
        triggerAsyncUpdate();
    }
}

void DulvaneSingleProcessor::parameterChangedBeforeListeners(const juce::String& parameterID) noexcept
{
    if (parameterID == ParameterIds::convRoom)
        irDirty = true;  // the listeners' call that follows triggers the update
}

void DulvaneSingleProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock busy(loaderLock);
    if (currentSampleRate <= 0.0)
        return;  // the request stays; it is served after the first prepareToPlay
    if (!irDirty.exchange(false))
        return;

    int choice = std::clamp(roundChoiceIndex(rawParameters.convRoom->load()), 0, fileChoice);
    if (choice == fileChoice) {
        if (isUsableFile(irFilePath)) {
            // Read again at every request: the file may have changed on disk. A file that
            // does not decode, or holds samples no recording holds, still counts as
            // loaded; the response that plays stays, and the editor is told why.
            loadedRoom = fileChoice;
            ++responsesLoaded;
            const juce::File file(irFilePath);
            juce::String problem;
            if (const auto recorded = readImpulseResponseFile(file, &problem)) {
                const auto response = conditionResponse(recorded->samples, recorded->sampleRate, currentSampleRate, true);
                pendingResponse.post(RoomConvolution::partition(response), currentSampleRate);
                responseProblem.clear();
            } else {
                responseProblem = file.getFileName() + " " + problem + ". The room that was playing stays.";
            }
            return;
        }
        if (loadedRoom >= 0)
            return;  // no file: whatever is loaded keeps playing
        choice = generatedRoomCount - 1;  // nothing loaded yet: the smallest room
    }
    if (choice == loadedRoom)
        return;

    loadedRoom = choice;
    if constexpr (blockLog::enabled)
        blockLog::write(false, "room %d made for the convolution", choice);
    const auto response = conditionResponse(roomBuffer(choice, currentSampleRate), currentSampleRate, currentSampleRate, false);
    pendingResponse.post(RoomConvolution::partition(response), currentSampleRate);
    ++responsesLoaded;
}

juce::String DulvaneSingleProcessor::takeImpulseResponseProblem()
{
    const juce::ScopedLock busy(loaderLock);
    return std::exchange(responseProblem, juce::String());
}

void DulvaneSingleProcessor::takeUpImpulseResponseNow()
{
    if (currentSampleRate <= 0.0)
        return;
    cancelPendingUpdate();
    handleAsyncUpdate();
    pendingResponse.deliverTo(convolution);
    if constexpr (blockLog::enabled)
        blockLog::write(false, "room taken up at once (offline start)");
    // Preparing the convolution finishes the response it was last handed and puts it in
    // use for the next block, without the usual cross-fade from the previous one.
    convolution.prepare({currentSampleRate, static_cast<juce::uint32>(convolutionBlockSize), 2});
    convolution.reset();
    ambient.reset();
    preDelay.reset();
}
