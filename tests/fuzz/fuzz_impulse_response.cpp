// Any byte string as an impulse-response file (named .wav, .aiff or .flac after its first
// byte; the loader chooses its reader by the content, so the name only varies what a user
// might call it): chosen as the processor's file with the room choice "Impulse response
// file", read by the loader, taken up by the convolution at once, and played under a note
// with every sample finite and inside -1 .. 1, the reverbs' own outputs finite too. One processor serves the whole run; each input
// replaces the previous response and starts from silence. The message loop never runs:
// each request leaves one undelivered message of a few bytes in the framework's queue,
// which a run can afford.
#include "FuzzProcessor.h"

#include <cstdint>
#include <unistd.h>

namespace {

fuzz::ProcessorFixture* fixture = nullptr;
juce::File folder;

void removeFolder()
{
    folder.deleteRecursively();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture = new fuzz::ProcessorFixture;  // lives as long as the process
    folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("dulvane-fuzz-ir-" + juce::String(static_cast<int>(getpid())));
    fuzz::check(folder.createDirectory().wasOk());
    std::atexit(removeFolder);
    auto* room = fixture->processor->parameters.getParameter("convRoom");
    fuzz::check(room != nullptr);
    room->setValueNotifyingHost(room->convertTo0to1(4.0f));  // "Impulse response file"
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const extensions[] = {".wav", ".aiff", ".flac"};
    const juce::File file = folder.getChildFile(juce::String("ir") + extensions[size == 0 ? 0 : data[0] % 3]);
    fuzz::check(file.replaceWithData(data, size));

    DulvaneSingleProcessor& processor = *fixture->processor;
    processor.setImpulseResponseFile(file);
    processor.takeUpImpulseResponseNow();
    fixture->silence();  // no voice of the previous input still sounding
    fixture->renderNote();
    return 0;
}
