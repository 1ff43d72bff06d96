// The instrument status line: its text, when it repaints, and where it is painted.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;

struct StatusWithInstrument : PreparedProcessors {};

TEST_F(StatusWithInstrument, LineFollowsTheTuningAndRepaintsOnlyWhenItChanges)
{
    DulvaneSingleEditor editor(*plugin);
    EXPECT_TRUE(editor.getStatusText().isEmpty());
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "Dulvane single  -  58 keys  -  A = 415 Hz  -  Quarter-comma meantone on C");

    editor.setVisible(true);
    auto* recorder = new uitest::RepaintRecorder;
    editor.setCachedComponentImage(recorder);
    editor.timerCallback();
    EXPECT_TRUE(recorder->areas.empty());

    setParameter(*plugin, "temperament", 0.0f);
    setParameter(*plugin, "pitch", 2.0f);
    recorder->areas.clear();
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "Dulvane single  -  58 keys  -  A = 440 Hz  -  Equal");
    ASSERT_EQ(recorder->areas.size(), 1u);
    EXPECT_EQ(recorder->areas[0], juce::Rectangle<int>(0, 598, 1040, 42));

    setParameter(*plugin, "temperament", 2.0f);
    setParameter(*plugin, "tonic", 7.0f);
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "Dulvane single  -  58 keys  -  A = 440 Hz  -  Pythagorean on G");

    editor.setCachedComponentImage(nullptr);
    editor.setVisible(false);
    setParameter(*plugin, "temperament", 1.0f);
    setParameter(*plugin, "pitch", 1.0f);
    setParameter(*plugin, "tonic", 0.0f);
}

TEST(EditorStatus, TheApplicationWithoutAnAudioDeviceSaysWhereToChooseOne)
{
    // The application prepares the processor only when a device starts.
    auto processor = makeProcessor(true);
    DulvaneSingleEditor editor(*processor);
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "No audio device: choose one under Options");

    // A device opens: the strings are made for its rate.
    processor->setRateAndBufferSizeDetails(44100.0, 256);
    processor->prepareToPlay(44100.0, 256);
    ASSERT_TRUE(waitForBuild(processor->bank));
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "Dulvane single  -  58 keys  -  A = 415 Hz  -  Quarter-comma meantone on C");
}

TEST(EditorStatus, LineReportsTheBuildUnderWay)
{
    // Until it knows the sample rate the bank cannot string the instrument.
    auto processor = makeProcessor(false);
    DulvaneSingleEditor editor(*processor);
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "Stringing the instrument...");

    processor->prepareToPlay(44100.0, 256);
    ASSERT_TRUE(waitForBuild(processor->bank));
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "Dulvane single  -  58 keys  -  A = 415 Hz  -  Quarter-comma meantone on C");

    // A file's instrument names its file at the end of the line.
    ScratchFolder scratch;
    const auto copy = scratch.folder.getChildFile("copy.json");
    ASSERT_TRUE(juce::File(DULVANE_SOURCE_DIR).getChildFile("resources/Dulvane single.json").copyFileTo(copy));
    juce::String error;
    ASSERT_TRUE(processor->loadInstrumentFile(copy, error)) << error;
    ASSERT_TRUE(waitForBuild(processor->bank));
    editor.timerCallback();
    EXPECT_TRUE(editor.getStatusText().endsWith("Quarter-comma meantone on C  -  copy.json")) << editor.getStatusText();
}

TEST_F(StatusWithInstrument, LineIsPaintedUnderTheKeyboardOrUnderThePlayerRow)
{
    for (auto* processor : {plugin.get(), standalone.get()}) {
        DulvaneSingleEditor editor(*processor);
        const bool isStandalone = editor.getHeight() == 684;
        const auto before = uitest::snapshot(editor);
        editor.timerCallback();
        const auto after = uitest::snapshot(editor);

        int top = -1, bottom = -1;
        for (int y = 0; y < editor.getHeight(); ++y)
            for (int x = 0; x < editor.getWidth(); ++x)
                if (before.getPixelAt(x, y) != after.getPixelAt(x, y)) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        const int lineTop = isStandalone ? 638 : 602;
        EXPECT_GE(top, lineTop) << isStandalone;
        EXPECT_LT(bottom, lineTop + 32) << isStandalone;
        EXPECT_GT(bottom - top, 6) << isStandalone;
    }
}

}  // namespace
