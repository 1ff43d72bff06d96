// dulvane-editor-snapshot [folder]
//
// Renders the editor offscreen, without a display, as the standalone application and as
// a plug-in shows it, once the built-in instrument is strung at 48 kHz, and writes the
// pictures editor-standalone.png (1040 x 684) and editor-plugin.png (1040 x 640) into the
// folder (default: build). Exits 1 when the instrument is not strung within two minutes
// or a picture cannot be written.
#include "DulvaneSingleEditor.h"
#include "processor/DulvaneSingleProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>

namespace {

bool waitForInstrument(DulvaneSingleProcessor& processor)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    while (processor.bank.latest.load() == nullptr || processor.bank.building.load()) {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep(5);
    }
    return true;
}

bool writeSnapshot(juce::AudioProcessor::WrapperType wrapper, const juce::File& file)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    DulvaneSingleProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    processor.prepareToPlay(48000.0, 512);
    if (!waitForInstrument(processor)) {
        std::fprintf(stderr, "The instrument was not strung within two minutes.\n");
        return false;
    }

    juce::Image picture;
    {
        DulvaneSingleEditor editor(processor);
        editor.timerCallback();  // the status line, as the first tick paints it
        picture = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    }

    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(picture, stream)) {
        std::fprintf(stderr, "Cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    std::printf("%s (%d x %d)\n", file.getFullPathName().toRawUTF8(), picture.getWidth(), picture.getHeight());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argc > 1 ? argv[1] : "build");
    if (!folder.createDirectory()) {
        std::fprintf(stderr, "Cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    const bool ok = writeSnapshot(juce::AudioProcessor::wrapperType_Standalone,
                                  folder.getChildFile("editor-standalone.png"))
                 && writeSnapshot(juce::AudioProcessor::wrapperType_VST3, folder.getChildFile("editor-plugin.png"));
    return ok ? 0 : 1;
}
