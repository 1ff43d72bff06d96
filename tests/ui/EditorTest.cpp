// The editor: its window and controls as laid out, the player row under the standalone
// application only, the actions of its buttons and boxes (with the dialogs replaced by
// recorders), the settings file, the status line, and the picture it paints.
#include "UiTestSupport.h"

#include "DulvaneSingleEditor.h"
#include "DulvaneSingleProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using uitest::colourDistance;
using uitest::findChild;
using uitest::medianColour;
using uitest::nearestDistance;

constexpr float pi = juce::MathConstants<float>::pi;

std::unique_ptr<DulvaneSingleProcessor> makeProcessor(bool standalone)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                            : juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<DulvaneSingleProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

bool waitForBuild(StringBank& bank)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (bank.latest.load() == nullptr || bank.building.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void setParameter(DulvaneSingleProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

float rawParameter(DulvaneSingleProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

template <typename T = juce::Component>
T* withTooltip(juce::Component& root, const juce::String& tooltip)
{
    return findChild<T>(root, [&](T& c) {
        auto* client = dynamic_cast<juce::SettableTooltipClient*>(&c);
        return client != nullptr && client->getTooltip() == tooltip;
    });
}

juce::Button* buttonWithText(juce::Component& root, const juce::String& text)
{
    return findChild<juce::Button>(root, [&](juce::Button& b) { return b.getButtonText() == text; });
}

juce::Label* labelAt(juce::Component& root, const juce::String& text, int x)
{
    return findChild<juce::Label>(root, [&](juce::Label& l) { return l.getText() == text && l.getX() == x; });
}

// Records what the editor asks of its dialogs and answers when told.
struct DialogRecorder {
    std::vector<DulvaneSingleEditor::FileRequest> fileRequests;
    std::function<void(const juce::File&)> answerFile;
    std::vector<juce::PopupMenu> menus;
    std::function<void(int)> answerMenu;
    std::vector<std::pair<juce::String, juce::String>> warnings;

    void attach(DulvaneSingleEditor& editor)
    {
        editor.dialogs.chooseFile = [this](const DulvaneSingleEditor::FileRequest& request,
                                           std::function<void(const juce::File&)> answer) {
            fileRequests.push_back(request);
            answerFile = std::move(answer);
        };
        editor.dialogs.showMenu = [this](const juce::PopupMenu& menu, std::function<void(int)> answer) {
            menus.push_back(menu);
            answerMenu = std::move(answer);
        };
        editor.dialogs.showWarning = [this](const juce::String& title, const juce::String& message) {
            warnings.emplace_back(title, message);
        };
    }
};

struct ScratchFolder {
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("dulvane-editor-test", {}, false);
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File write(const juce::String& name, const juce::String& text) const
    {
        auto file = folder.getChildFile(name);
        file.replaceWithText(text);
        return file;
    }
};

// ---------------------------------------------------------------------------------------
// Window and layout

TEST(EditorWindow, StandaloneWindowIsTallerAndCarriesThePlayerRow)
{
    auto processor = makeProcessor(true);
    DulvaneSingleEditor editor(*processor);
    EXPECT_EQ(editor.getWidth(), 1040);
    EXPECT_EQ(editor.getHeight(), 684);
    EXPECT_FALSE(editor.isResizable());

    const struct {
        const char* tooltip;
        juce::Rectangle<int> bounds;
    } row[] = {
        {"Play a standard MIDI file on the harpsichord.", {10, 606, 112, 28}},
        {"Start or pause the MIDI file.", {128, 606, 66, 28}},
        {"Stop and go back to the beginning.", {200, 606, 66, 28}},
        {"Repeat the file.", {276, 606, 34, 28}},
        {"Playing speed of the MIDI file.", {372, 606, 220, 28}},
    };
    for (const auto& c : row) {
        auto* control = withTooltip(editor, c.tooltip);
        ASSERT_NE(control, nullptr) << c.tooltip;
        EXPECT_TRUE(control->isVisible()) << c.tooltip;
        EXPECT_EQ(control->getBounds(), c.bounds) << c.tooltip;
    }

    auto* loop = withTooltip<juce::ToggleButton>(editor, "Repeat the file.");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->getComponentID(), "repeat");
    EXPECT_TRUE(loop->getButtonText().isEmpty());

    auto* tempo = withTooltip<juce::Slider>(editor, "Playing speed of the MIDI file.");
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->getMinimum(), 50.0);
    EXPECT_EQ(tempo->getMaximum(), 150.0);
    EXPECT_EQ(tempo->getValue(), 100.0);
    EXPECT_EQ(tempo->getTextFromValue(120.0), "120 %");

    auto* tempoLabel = labelAt(editor, "Tempo", 320);
    ASSERT_NE(tempoLabel, nullptr);
    EXPECT_EQ(tempoLabel->getBounds(), juce::Rectangle<int>(320, 606, 52, 28));
    auto* status = findChild<juce::Label>(editor, [](juce::Label& l) { return l.getX() == 640; });
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getText(), "No MIDI file loaded");
    EXPECT_EQ(buttonWithText(editor, "Play"), withTooltip(editor, "Start or pause the MIDI file."));
}

TEST(EditorWindow, PluginWindowHasNoPlayerRow)
{
    auto processor = makeProcessor(false);
    DulvaneSingleEditor editor(*processor);
    EXPECT_EQ(editor.getWidth(), 1040);
    EXPECT_EQ(editor.getHeight(), 640);

    for (const char* tooltip : {"Play a standard MIDI file on the harpsichord.", "Start or pause the MIDI file.",
                                "Stop and go back to the beginning.", "Repeat the file.",
                                "Playing speed of the MIDI file."})
        EXPECT_EQ(withTooltip(editor, tooltip), nullptr) << tooltip;
    EXPECT_EQ(buttonWithText(editor, "Load MIDI..."), nullptr);
    EXPECT_EQ(labelAt(editor, "Tempo", 320), nullptr);

    // The timer never touches the absent row.
    editor.timerCallback();
    EXPECT_EQ(buttonWithText(editor, "Play"), nullptr);
}

TEST(EditorLayout, ControlsSitUnderTheirSectionsWithTheirTooltips)
{
    auto processor = makeProcessor(false);
    DulvaneSingleEditor editor(*processor);

    const struct {
        const char* tooltip;
        juce::Rectangle<int> bounds;
    } controls[] = {
        {"Sounding pitch of A4. The strings were designed for 415 Hz; other standards retune them.", {24, 193, 218, 27}},
        {"Quarter-comma meantone is the tuning of the period; pure thirds in the common keys, a wolf at G#-Eb.",
         {24, 245, 218, 27}},
        {"The key the temperament is built on (the wolf moves with it).", {24, 297, 218, 27}},
        {"Play another instrument file made in Cembrix.", {24, 348, 118, 28}},
        {"Back to the built-in Dulvane single.", {148, 348, 94, 28}},
        {"Output level.", {282, 190, 109, 84}},
        {"Left: dark and veiled. Right: open and bright.", {391, 190, 109, 84}},
        {"How fast the felt damper silences a string after the key is released.", {282, 292, 109, 84}},
        {"On: the soundboard answers back to the strings (wolf notes, board ring-out). Off: strings only, exact "
         "pitch.",
         {385, 312, 115, 32}},
        {"Algorithmic ambient reverb: size and colour of the room.", {540, 193, 218, 27}},
        {"Silence the ambient reverb.", {694, 175, 64, 18}},
        {"Amount of ambient reverb.", {540, 250, 72, 96}},
        {"Reverb time relative to the chosen space.", {612, 250, 72, 96}},
        {"How quickly the high frequencies die away in the reverb.", {684, 250, 72, 96}},
        {"Convolution reverb: rooms made in code, or your own impulse response file.", {798, 193, 218, 27}},
        {"Silence the convolution reverb.", {952, 175, 64, 18}},
        {"Amount of convolution reverb.", {798, 250, 109, 96}},
        {"Gap between the pluck and the first reflection.", {907, 250, 109, 96}},
        {"Use your own impulse response (WAV, AIFF, FLAC).", {798, 348, 218, 28}},
    };
    for (const auto& c : controls) {
        auto* control = withTooltip(editor, c.tooltip);
        ASSERT_NE(control, nullptr) << c.tooltip;
        EXPECT_TRUE(control->isVisible()) << c.tooltip;
        EXPECT_EQ(control->getBounds(), c.bounds) << c.tooltip;
    }

    const struct {
        const char* text;
        juce::Rectangle<int> bounds;
    } captions[] = {
        {"Pitch standard", {24, 176, 218, 16}}, {"Temperament", {24, 228, 218, 16}},
        {"Tuning centre", {24, 280, 218, 16}},  {"Volume", {282, 174, 109, 16}},
        {"Tone", {391, 174, 109, 16}},          {"Damper", {282, 276, 109, 16}},
        {"Space", {540, 176, 218, 16}},         {"Mix", {540, 234, 72, 16}},
        {"Decay", {612, 234, 72, 16}},          {"Damping", {684, 234, 72, 16}},
        {"Room (impulse response)", {798, 176, 218, 16}},
        {"Mix", {798, 234, 109, 16}},           {"Pre-delay", {907, 234, 109, 16}},
    };
    for (const auto& c : captions) {
        auto* caption = labelAt(editor, c.text, c.bounds.getX());
        ASSERT_NE(caption, nullptr) << c.text;
        EXPECT_EQ(caption->getBounds(), c.bounds) << c.text;
        EXPECT_EQ(caption->getFont().getTypefaceName(), "Palatino Linotype");
        EXPECT_TRUE(caption->getFont().isItalic());
        // A click on a caption reaches whatever lies below it.
        EXPECT_NE(editor.getComponentAt(caption->getBounds().getCentre()), caption) << c.text;
    }

    // Both mute switches read "Mute"; the coupling switch names itself.
    EXPECT_EQ(withTooltip<juce::Button>(editor, "Silence the ambient reverb.")->getButtonText(), "Mute");
    EXPECT_EQ(withTooltip<juce::Button>(editor, "Silence the convolution reverb.")->getButtonText(), "Mute");

    auto* keyboard = findChild<velmora::Keyboard>(editor);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getBounds(), juce::Rectangle<int>(10, 448, 1020, 150));
    EXPECT_EQ(keyboard->getRangeStart(), 31);
    EXPECT_EQ(keyboard->getRangeEnd(), 88);
    EXPECT_EQ(keyboard->getKeyWidth(), 30.0f);
    EXPECT_EQ(keyboard->getRectangleForKey(88).getRight(), 1020.0f);
}

TEST(EditorControls, ChoiceBoxesAreFilledFromTheParametersAndFollowThem)
{
    auto processor = makeProcessor(false);
    DulvaneSingleEditor editor(*processor);

    const struct {
        const char* id;
        const char* tooltip;
    } choices[] = {
        {"pitch", "Sounding pitch of A4. The strings were designed for 415 Hz; other standards retune them."},
        {"temperament",
         "Quarter-comma meantone is the tuning of the period; pure thirds in the common keys, a wolf at G#-Eb."},
        {"tonic", "The key the temperament is built on (the wolf moves with it)."},
        {"ambSpace", "Algorithmic ambient reverb: size and colour of the room."},
        {"convRoom", "Convolution reverb: rooms made in code, or your own impulse response file."},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.id);
        auto* box = withTooltip<juce::ComboBox>(editor, c.tooltip);
        ASSERT_NE(box, nullptr);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*>(processor->parameters.getParameter(c.id));
        ASSERT_NE(parameter, nullptr);
        ASSERT_EQ(box->getNumItems(), parameter->choices.size());
        for (int i = 0; i < box->getNumItems(); ++i) {
            EXPECT_EQ(box->getItemId(i), i + 1);
            EXPECT_EQ(box->getItemText(i), parameter->choices[i]);
        }
        EXPECT_EQ(box->getSelectedItemIndex(), parameter->getIndex());
    }

    auto* pitch = withTooltip<juce::ComboBox>(editor, choices[0].tooltip);
    EXPECT_EQ(pitch->getText(), "A = 415 Hz  (baroque)");
    setParameter(*processor, "pitch", 2.0f);
    EXPECT_EQ(pitch->getText(), "A = 440 Hz  (modern)");

    // Knobs show the parameters' own value texts.
    EXPECT_EQ(withTooltip<juce::Slider>(editor, "Output level.")->getTextFromValue(0.7), "70 %");
    EXPECT_EQ(withTooltip<juce::Slider>(editor, "Reverb time relative to the chosen space.")->getTextFromValue(1.0),
              "1.00 x");
}

// ---------------------------------------------------------------------------------------
// Actions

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
    EXPECT_EQ(dialogs.fileRequests[0].patterns, "*.wav;*.aif;*.aiff;*.flac");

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

// ---------------------------------------------------------------------------------------
// Status line and picture

struct PreparedEditor : testing::Test {
    static inline std::unique_ptr<DulvaneSingleProcessor> standalone, plugin;

    static void SetUpTestSuite()
    {
        standalone = makeProcessor(true);
        plugin = makeProcessor(false);
        standalone->prepareToPlay(48000.0, 512);
        plugin->prepareToPlay(48000.0, 512);
    }
    static void TearDownTestSuite()
    {
        standalone.reset();
        plugin.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(waitForBuild(standalone->bank));
        ASSERT_TRUE(waitForBuild(plugin->bank));
    }
};

TEST_F(PreparedEditor, StatusLineFollowsTheTuningAndRepaintsOnlyWhenItChanges)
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

TEST_F(PreparedEditor, StatusLineReportsTheBuildUnderWay)
{
    DulvaneSingleEditor editor(*plugin);
    plugin->loadBuiltInInstrument();  // a new build: the line says so until it is done
    editor.timerCallback();
    if (plugin->bank.building.load())
        EXPECT_EQ(editor.getStatusText(), "Stringing the instrument...");
    ASSERT_TRUE(waitForBuild(plugin->bank));
    editor.timerCallback();
    EXPECT_EQ(editor.getStatusText(), "Dulvane single  -  58 keys  -  A = 415 Hz  -  Quarter-comma meantone on C");
}

TEST_F(PreparedEditor, StatusLineIsPaintedUnderTheKeyboardOrUnderThePlayerRow)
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

TEST_F(PreparedEditor, PictureShowsTheCaseTheKeysAndTheKnobs)
{
    DulvaneSingleEditor editor(*standalone);
    editor.timerCallback();
    const auto picture = uitest::snapshot(editor);

    EXPECT_LE(colourDistance(medianColour(picture, 200, 84), juce::Colour(0xff5c2320)), 12);  // lid
    const juce::Point<float> panelPoint(128.0f, 336.0f);
    const float t = (panelPoint - juce::Point<float>(10.0f, 118.0f)).getDotProduct({246.0f, 270.0f})
                  / juce::Point<float>(246.0f, 270.0f).getDotProduct({246.0f, 270.0f});
    EXPECT_LE(colourDistance(medianColour(picture, 128, 336),
                             juce::Colour(0xfff3e9c9).interpolatedWith(juce::Colour(0xffd8c58f), t)),
              8);                                                                                // panel
    EXPECT_LE(colourDistance(medianColour(picture, 450, 404), juce::Colour(0xff22140a)), 8);   // rail

    auto* keyboard = findChild<velmora::Keyboard>(editor);
    ASSERT_NE(keyboard, nullptr);
    const auto keyAt = [&](int note) { return keyboard->getRectangleForKey(note).toNearestInt() + juce::Point<int>(10, 448); };
    const int y = 448 + 120;
    const auto ivory = juce::Colour(0xffeee4c9).interpolatedWith(juce::Colour(0xffd9cca6), 120.0f / 150.0f);
    EXPECT_LE(colourDistance(medianColour(picture, keyAt(57).getCentreX(), y), ivory), 4);
    const auto sharp = keyAt(58);
    EXPECT_LE(colourDistance(medianColour(picture, sharp.getCentreX(), sharp.getCentreY(), 1),
                             juce::Colour(0xff2e2016).interpolatedWith(juce::Colour(0xff110a05), 0.5f)),
              4);

    // A held key takes the vermilion tint, whoever holds it.
    standalone->keyboardState.noteOn(1, 60, 1.0f);
    const auto held = uitest::snapshot(editor);
    standalone->keyboardState.noteOff(1, 60, 0.0f);
    EXPECT_LE(colourDistance(medianColour(held, keyAt(60).getCentreX(), y),
                             ivory.overlaidWith(juce::Colour(0xffad342a).withAlpha(0.28f))),
              4);
}

TEST_F(PreparedEditor, KnobPointerShowsTheValue)
{
    DulvaneSingleEditor editor(*standalone);
    auto* volume = withTooltip<juce::Slider>(editor, "Output level.");
    ASSERT_NE(volume, nullptr);
    const auto area = volume->getLookAndFeel().getSliderLayout(*volume).sliderBounds.toFloat()
                    + volume->getPosition().toFloat();
    const float usableW = area.getWidth() - 6.0f, usableH = area.getHeight() - 6.0f;
    const float cx = area.getX() + 3.0f + usableW / 2.0f, cy = area.getY() + 3.0f + usableH / 2.0f;
    const float cap = std::min(usableW, usableH) / 2.0f - 11.0f;
    const juce::Colour ivory(0xffeee4c9);

    const struct {
        float value;
        float angle;
    } cases[] = {{0.0f, 1.25f * pi}, {0.5f, 2.0f * pi}, {1.0f, 2.75f * pi}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setParameter(*standalone, "volume", c.value);
        const auto picture = uitest::snapshot(editor);
        const juce::Point<float> along(cx + 0.6f * cap * std::sin(c.angle), cy - 0.6f * cap * std::cos(c.angle));
        const juce::Point<float> opposite(cx - 0.6f * cap * std::sin(c.angle), cy + 0.6f * cap * std::cos(c.angle));
        EXPECT_LE(nearestDistance(picture, along, ivory), 24);
        EXPECT_GT(nearestDistance(picture, opposite, ivory), 80);
    }
    setParameter(*standalone, "volume", 0.7f);
}

TEST(EditorPicture, TwoEditorsPaintTheSamePicture)
{
    for (const bool standalone : {true, false}) {
        auto first = makeProcessor(standalone);
        auto second = makeProcessor(standalone);
        DulvaneSingleEditor a(*first);
        DulvaneSingleEditor b(*second);
        EXPECT_TRUE(uitest::samePixels(uitest::snapshot(a), uitest::snapshot(b))) << standalone;
    }
}

}  // namespace
