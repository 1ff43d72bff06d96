// The player row: the pieces menu, the transport buttons, the tempo, and the MIDI file
// chooser with the settings file that remembers its folder.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;

TEST(EditorPlayer, PlayWithNoSongOpensThePiecesMenu)
{
    auto processor = makeProcessor(true);
    DulvaneSingleEditor editor(*processor);
    DialogRecorder dialogs;
    dialogs.attach(editor);

    buttonWithText(editor, "Play")->onClick();
    EXPECT_FALSE(processor->player.playing.load());
    ASSERT_EQ(dialogs.menus.size(), 1u);

    // Two submenus of fifteen pieces, a separator, then the file item.
    std::vector<juce::String> titles;
    std::vector<int> ids;
    juce::String firstPiece, lastPiece;
    bool separator = false;
    juce::String last;
    int lastId = 0;
    for (juce::PopupMenu::MenuItemIterator it(dialogs.menus[0]); it.next();) {
        const auto& item = it.getItem();
        if (item.isSeparator) {
            separator = true;
            continue;
        }
        if (item.subMenu != nullptr) {
            titles.push_back(item.text);
            for (juce::PopupMenu::MenuItemIterator inner(*item.subMenu); inner.next();) {
                const auto& piece = inner.getItem();
                ids.push_back(piece.itemID);
                EXPECT_TRUE(piece.isEnabled);
                EXPECT_FALSE(piece.isTicked);
                if (firstPiece.isEmpty())
                    firstPiece = piece.text;
                lastPiece = piece.text;
            }
            continue;
        }
        last = item.text;
        lastId = item.itemID;
    }
    EXPECT_EQ(titles, (std::vector<juce::String>{"Two-Part Inventions (Orvald)", "Three-Part Inventions (Orvald)"}));
    std::vector<int> expectedIds;
    for (int set = 1; set <= 2; ++set)
        for (int n = 1; n <= 15; ++n)
            expectedIds.push_back(100 * set + n);
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(firstPiece, "No. 1 in C major  (KQZ 772)");
    EXPECT_EQ(lastPiece, "No. 15 in B minor  (KQZ 801)");
    EXPECT_TRUE(separator);
    EXPECT_EQ(last, "From computer...");
    EXPECT_EQ(lastId, 1);

    // "Load MIDI..." opens the same menu.
    buttonWithText(editor, "Load MIDI...")->onClick();
    EXPECT_EQ(dialogs.menus.size(), 2u);
    dialogs.answerMenu(0);  // dismissed
    EXPECT_EQ(processor->player.song, nullptr);
}

TEST(EditorPlayer, MenuIdsLoadBuiltInPiecesAndTheTransportFollowsTheButtons)
{
    auto processor = makeProcessor(true);
    processor->player.tempo.store(0.5);  // the slider opens at 100 % and writes only when moved
    DulvaneSingleEditor editor(*processor);
    DialogRecorder dialogs;
    dialogs.attach(editor);
    auto* play = buttonWithText(editor, "Play");
    auto* status = findChild<juce::Label>(editor, [](juce::Label& l) { return l.getX() == 640; });
    ASSERT_NE(play, nullptr);
    ASSERT_NE(status, nullptr);

    const struct {
        int id;
        const char* name;
    } pieces[] = {{204, "No. 4 in D minor  (KQZ 790)"}, {115, "No. 15 in B minor  (KQZ 786)"},
                  {101, "No. 1 in C major  (KQZ 772)"}};
    for (const auto& piece : pieces) {
        buttonWithText(editor, "Load MIDI...")->onClick();
        dialogs.answerMenu(piece.id);
        ASSERT_NE(processor->player.song, nullptr) << piece.id;
        EXPECT_EQ(processor->player.song->name, piece.name);
        EXPECT_TRUE(status->getText().startsWith(juce::String(piece.name) + "  -  0:00 / ")) << status->getText();
    }
    EXPECT_TRUE(dialogs.warnings.empty());
    EXPECT_EQ(processor->player.tempo.load(), 0.5);

    play->onClick();
    EXPECT_TRUE(processor->player.playing.load());
    editor.timerCallback();
    EXPECT_EQ(play->getButtonText(), "Pause");
    play->onClick();
    EXPECT_FALSE(processor->player.playing.load());
    editor.timerCallback();
    EXPECT_EQ(play->getButtonText(), "Play");

    play->onClick();
    buttonWithText(editor, "Rewind")->onClick();
    EXPECT_FALSE(processor->player.playing.load());
    EXPECT_TRUE(processor->player.rewindRequest.load());

    auto* loop = withTooltip<juce::ToggleButton>(editor, "Repeat the file.");
    loop->setToggleState(true, juce::dontSendNotification);
    loop->onClick();
    EXPECT_TRUE(processor->player.looping.load());
    loop->setToggleState(false, juce::dontSendNotification);
    loop->onClick();
    EXPECT_FALSE(processor->player.looping.load());

    auto* tempo = withTooltip<juce::Slider>(editor, "Playing speed of the MIDI file.");
    for (const auto& [percent, factor] : {std::pair{150.0, 1.5}, std::pair{50.0, 0.5}, std::pair{100.0, 1.0}}) {
        tempo->setValue(percent, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ(processor->player.tempo.load(), factor);
    }
}

TEST(EditorPlayer, MidiChooserRemembersTheFolderEvenWhenTheFileFails)
{
    auto processor = makeProcessor(true);
    DulvaneSingleEditor editor(*processor);
    DialogRecorder dialogs;
    dialogs.attach(editor);
    ScratchFolder scratch;

    // The settings file lives under the (scratch) home folder.
    const auto settingsFile = DulvaneSingleEditor::settingsOptions().getDefaultFile();
    EXPECT_TRUE(settingsFile.isAChildOf(juce::File("~")));
    EXPECT_EQ(settingsFile.getFileName(), "DulvaneSingle.settings");
    settingsFile.deleteFile();

    const auto chooseFromComputer = [&] {
        buttonWithText(editor, "Load MIDI...")->onClick();
        dialogs.answerMenu(1);
    };

    chooseFromComputer();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Choose a MIDI file");
    EXPECT_EQ(dialogs.fileRequests[0].patterns, "*.mid;*.midi");
    EXPECT_EQ(dialogs.fileRequests[0].startFolder, juce::File());

    const auto songs = scratch.folder.getChildFile("songs");
    songs.createDirectory();
    const auto notMidi = songs.getChildFile("Gigue.mid");
    notMidi.replaceWithText("not a MIDI file");
    dialogs.answerFile(notMidi);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0], std::make_pair(juce::String("MIDI file not loaded"),
                                                  juce::String("Not a readable MIDI file.")));
    EXPECT_EQ(processor->player.song, nullptr);

    ASSERT_TRUE(settingsFile.existsAsFile());
    EXPECT_EQ(juce::PropertiesFile(DulvaneSingleEditor::settingsOptions()).getValue("lastMidiDirectory"),
              songs.getFullPathName());

    chooseFromComputer();
    EXPECT_EQ(dialogs.fileRequests.back().startFolder, songs);

    // A remembered folder that has gone is ignored.
    songs.deleteRecursively();
    chooseFromComputer();
    EXPECT_EQ(dialogs.fileRequests.back().startFolder, juce::File());
    dialogs.answerFile(juce::File());  // cancelled: nothing happens
    EXPECT_EQ(dialogs.warnings.size(), 1u);
    settingsFile.getParentDirectory().deleteRecursively();
}

}  // namespace
