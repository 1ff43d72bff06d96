// The editor window and its controls as laid out: sizes, the player row under the
// standalone application only, places, captions, tooltips, and the boxes' choices.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;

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
        {"Fine tuning of the whole instrument, -50 to +50 cents on top of the pitch standard and temperament. "
         "Drag; double-click for 0.",
         {146, 278, 96, 18}},
        {"Play another instrument file made in Cembrix.", {24, 348, 118, 28}},
        {"The built-in Dulvane single, or a historical instrument of the library.", {148, 348, 94, 28}},
        {"Output level.", {282, 190, 72, 84}},
        {"Left: dark and veiled. Right: open and bright.", {355, 190, 72, 84}},
        {"How fast the felt damper silences a string after the key is released.", {428, 190, 72, 84}},
        {"The sound of a key coming up: the jack's knock on the board, the damper's felt, the quill brushing past.",
         {282, 292, 72, 84}},
        {"On: the soundboard answers back to the strings (wolf notes, board ring-out). Off: strings only, exact "
         "pitch.",
         {362, 292, 140, 26}},
        {"Leather pads touch every string near the nut: a short, lute-like sound.", {362, 320, 140, 26}},
        {"Tune each string by ear to the pitch it sounds on its board, so board coupling keeps every note on the "
         "temperament.",
         {362, 348, 140, 26}},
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
        {"Tuning centre", {24, 280, 218, 16}},  {"Volume", {282, 174, 72, 16}},
        {"Tone", {355, 174, 72, 16}},           {"Damper", {428, 174, 72, 16}},
        {"Release", {282, 276, 72, 16}},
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

    // Both mute switches read "Mute"; the voice's switches name themselves.
    EXPECT_EQ(withTooltip<juce::Button>(editor, "Silence the ambient reverb.")->getButtonText(), "Mute");
    EXPECT_EQ(withTooltip<juce::Button>(editor, "Silence the convolution reverb.")->getButtonText(), "Mute");
    EXPECT_EQ(withTooltip<juce::Button>(editor, "Leather pads touch every string near the nut: a short, lute-like "
                                                "sound.")->getButtonText(),
              "Buff stop");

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

    // The fine tuning's bar follows its parameter both ways, in cents.
    auto* fine = withTooltip<juce::Slider>(editor, "Fine tuning of the whole instrument, -50 to +50 cents on top of "
                                                   "the pitch standard and temperament. Drag; double-click for 0.");
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->getMinimum(), -50.0);
    EXPECT_EQ(fine->getMaximum(), 50.0);
    setParameter(*processor, "fineTune", 3.5f);
    EXPECT_NEAR(fine->getValue(), 3.5, 1e-5);
    EXPECT_EQ(fine->getTextFromValue(3.5), "+3.5 cents");
    fine->setValue(-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(rawParameter(*processor, "fineTune"), -12.0f);
}

}  // namespace
