// The plug-in tests run headless: the JUCE runtime (message manager and friends) exists
// for the whole run, and no window is ever opened.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
