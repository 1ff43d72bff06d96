// What the instrument and room controls do, with the file choosers replaced by recorders.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;

TEST(EditorActions, RoomBoxAsksForAFileOnlyWhenNoneIsKnown)
{
    auto processor = makeProcessor(false);
    DulvaneSingleEditor editor(*processor);
    DialogRecorder dialogs;
    dialogs.attach(editor);
    auto* room = withTooltip<juce::ComboBox>(editor,
                                             "Convolution reverb: rooms made in code, or your own impulse response file.");

    setParameter(*processor, "convRoom", 2.0f);  // another generated room: nothing to ask
    EXPECT_TRUE(dialogs.fileRequests.empty());

    setParameter(*processor, "convRoom", 4.0f);  // the file, with none known
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Choose an impulse response");
    EXPECT_EQ(dialogs.fileRequests[0].patterns, "*.wav;*.aif;*.aiff;*.aifc;*.flac");

    // Cancelled: the box stays on the file entry, with no file.
    dialogs.answerFile(juce::File());
    EXPECT_EQ(room->getSelectedItemIndex(), 4);
    EXPECT_TRUE(processor->irFilePath.isEmpty());

    // With a file known, choosing the entry opens nothing.
    ScratchFolder scratch;
    processor->setImpulseResponseFile(scratch.write("hall.wav", "RIFF"));
    setParameter(*processor, "convRoom", 0.0f);
    setParameter(*processor, "convRoom", 4.0f);
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
}

TEST(EditorActions, ChosenImpulseResponseMovesTheRoomToTheFile)
{
    auto processor = makeProcessor(false);
    DulvaneSingleEditor editor(*processor);
    DialogRecorder dialogs;
    dialogs.attach(editor);
    ScratchFolder scratch;

    setParameter(*processor, "convRoom", 1.0f);
    auto* load = withTooltip<juce::Button>(editor, "Use your own impulse response (WAV, AIFF, FLAC).");
    load->onClick();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Choose an impulse response");

    // A result that is not an existing file changes nothing.
    dialogs.answerFile(scratch.folder.getChildFile("missing.wav"));
    EXPECT_TRUE(processor->irFilePath.isEmpty());
    EXPECT_EQ(rawParameter(*processor, "convRoom"), 1.0f);

    const auto file = scratch.write("chapel.wav", "RIFF");
    dialogs.answerFile(file);
    EXPECT_EQ(processor->irFilePath, file.getFullPathName());
    EXPECT_EQ(rawParameter(*processor, "convRoom"), 4.0f);
    auto* room = withTooltip<juce::ComboBox>(editor,
                                             "Convolution reverb: rooms made in code, or your own impulse response file.");
    EXPECT_EQ(room->getText(), "Impulse response file");
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);  // the box's move asked for nothing more
}

TEST(EditorActions, AnImpulseResponseTheLoaderCannotUseIsReportedOnce)
{
    auto processor = makeProcessor(false);
    processor->prepareToPlay(48000.0, 512);  // the loader serves requests once it knows the rate
    DulvaneSingleEditor editor(*processor);
    DialogRecorder dialogs;
    dialogs.attach(editor);
    ScratchFolder scratch;

    processor->setImpulseResponseFile(scratch.write("hall.wav", "this is not a sound"));
    setParameter(*processor, "convRoom", 4.0f);
    editor.timerCallback();
    EXPECT_TRUE(dialogs.warnings.empty());  // not read yet
    processor->handleUpdateNowIfNeeded();
    editor.timerCallback();
    editor.timerCallback();
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0],
              std::make_pair(juce::String("Impulse response not loaded"),
                             juce::String("hall.wav cannot be read as audio (WAV, AIFF or FLAC). The room that was "
                                          "playing stays.")));
    EXPECT_EQ(processor->loadedRoom, 4);
}

TEST(EditorActions, InstrumentButtonsLoadFilesAndReturnToTheBuiltIn)
{
    auto processor = makeProcessor(false);
    DulvaneSingleEditor editor(*processor);
    DialogRecorder dialogs;
    dialogs.attach(editor);
    ScratchFolder scratch;

    auto* load = withTooltip<juce::Button>(editor, "Play another instrument file made in Cembrix.");
    load->onClick();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Choose an instrument file");
    EXPECT_EQ(dialogs.fileRequests[0].patterns, "*.json");
    EXPECT_EQ(dialogs.fileRequests[0].startFolder, juce::File());

    dialogs.answerFile(juce::File());  // cancelled
    EXPECT_TRUE(dialogs.warnings.empty());

    dialogs.answerFile(scratch.write("broken.json", "{ \"formatVersion\": "));
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0].first, "Instrument not loaded");
    EXPECT_TRUE(dialogs.warnings[0].second.isNotEmpty());
    EXPECT_TRUE(processor->instrumentPath.isEmpty());

    const auto builtIn = juce::File(DULVANE_SOURCE_DIR).getChildFile("resources/Dulvane single.json");
    const auto copy = scratch.folder.getChildFile("copy.json");
    ASSERT_TRUE(builtIn.copyFileTo(copy));
    load->onClick();
    dialogs.answerFile(copy);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(processor->instrumentPath, copy.getFullPathName());

    withTooltip<juce::Button>(editor, "Back to the built-in Dulvane single.")->onClick();
    EXPECT_TRUE(processor->instrumentPath.isEmpty());
}

}  // namespace
