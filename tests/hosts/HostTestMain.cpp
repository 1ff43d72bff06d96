// The host tests run headless with the framework's message loop on the main thread, as
// in a plug-in host. The home folder points at a scratch folder for the whole run, so no
// plug-in the user installed (~/.lv2, ~/.vst3) and no settings file of theirs take part.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const juce::TemporaryFile scratchHome;
    scratchHome.getFile().createDirectory();
    setenv("HOME", scratchHome.getFile().getFullPathName().toRawUTF8(), 1);
    // With no display named, the framework (ours and the plug-in's copy) tries :0, which
    // may be the virtual display of another test running beside this one and vanish
    // mid-run. A display that does not exist keeps the run headless.
    if (std::getenv("DISPLAY") == nullptr)
        setenv("DISPLAY", ":65535", 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    scratchHome.getFile().deleteRecursively();
    return result;
}
