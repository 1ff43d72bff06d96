// The window of a two-manual instrument: register levers marked with their manuals, the
// coupler and the manual lever beside them, and keys that show the shift and the short
// octave. A single-manual instrument keeps the window it always had.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;
using uitest::colourDistance;
using uitest::medianColour;

constexpr const char* englishDouble = "English double (Kirkman type)";

std::vector<juce::ToggleButton*> railLevers(DulvaneSingleEditor& editor, const juce::String& id)
{
    std::vector<juce::ToggleButton*> found;
    for (auto* child : editor.getChildren())
        if (child->getComponentID() == id && child->isVisible())
            found.push_back(dynamic_cast<juce::ToggleButton*>(child));
    return found;
}

juce::StringArray captions(const std::vector<juce::ToggleButton*>& levers)
{
    juce::StringArray texts;
    for (auto* lever : levers)
        texts.add(lever->getButtonText());
    return texts;
}

struct TwoManualWindow : testing::Test {
    std::unique_ptr<DulvaneSingleProcessor> processor = makeProcessor(true);
    std::unique_ptr<DulvaneSingleEditor> editor;
    velmora::Keyboard* keyboard = nullptr;

    void SetUp() override
    {
        processor->prepareToPlay(48000.0, 512);
        editor = std::make_unique<DulvaneSingleEditor>(*processor);
        keyboard = findChild<velmora::Keyboard>(*editor);
        ASSERT_NE(keyboard, nullptr);
    }

    void load(const char* name)
    {
        juce::String error;
        ASSERT_TRUE(processor->loadLibraryInstrument(name, error)) << error;
        ASSERT_TRUE(waitForBuild(processor->bank));
        editor->timerCallback();
    }

    void playBlock()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        editor->timerCallback();
    }
};

TEST_F(TwoManualWindow, LeversShowTheManualsAndTheCouplerAndManualLeverStandBeside)
{
    load(englishDouble);
    const auto registers = railLevers(*editor, "register");
    EXPECT_EQ(captions(registers), juce::StringArray({"8' dogleg  I+II", "8' back  I", "4'  I", "Lute  II"}));
    const auto beside = railLevers(*editor, "rail");
    ASSERT_EQ(beside.size(), 2u);
    auto* coupler = beside[0];
    auto* manual = beside[1];
    EXPECT_EQ(coupler->getButtonText(), "Coupler");
    EXPECT_EQ(manual->getButtonText(), "Keys: lower");

    // In a row on the nameboard, none over another, all inside the window.
    juce::Rectangle<int> previous;
    for (auto* lever : {registers[0], registers[1], registers[2], registers[3], coupler, manual}) {
        EXPECT_TRUE(editor->getLocalBounds().contains(lever->getBounds())) << lever->getButtonText();
        EXPECT_GE(lever->getX(), previous.getRight()) << lever->getButtonText();
        EXPECT_EQ(lever->getY(), 405);
        previous = lever->getBounds();
    }

    // The fourth lever is the fourth register's switch, the coupler the coupler's.
    registers[3]->setToggleState(false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(rawParameter(*processor, "register4"), 0.0f);
    coupler->setToggleState(true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(rawParameter(*processor, "coupler"), 1.0f);

    // A single-manual instrument: its levers as they always were, nothing beside them.
    load("German single (Hass 1764)");
    const auto single = railLevers(*editor, "register");
    EXPECT_EQ(captions(single), juce::StringArray({"8' front", "8' back", "4'"}));
    for (size_t c = 0; c < single.size(); ++c)
        EXPECT_EQ(single[c]->getBounds(), juce::Rectangle<int>(24 + 100 * static_cast<int>(c), 405, 96, 26));
    EXPECT_TRUE(railLevers(*editor, "rail").empty());
    EXPECT_EQ(keyboard->getMidiChannel(), 1);
}

TEST_F(TwoManualWindow, TheManualLeverChoosesWhatTheMouseAndAnOffChannelKeyboardPlay)
{
    load(englishDouble);
    auto* manual = railLevers(*editor, "rail")[1];

    // With an upper manual's channel, the on-screen keyboard plays on it or on channel 1.
    setParameter(*processor, "upperChannel", 2.0f);  // "Channel 3"
    manual->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(manual->getButtonText(), "Keys: upper");
    EXPECT_EQ(keyboard->getMidiChannel(), 3);
    manual->setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(keyboard->getMidiChannel(), 1);

    // Without one and without keyswitches one keyboard plays every register: the lever
    // would change nothing and is dimmed.
    setParameter(*processor, "upperChannel", 0.0f);
    editor->timerCallback();
    EXPECT_LT(manual->getAlpha(), 1.0f);

    // With the keyswitches, the lever sets the manual as C1 and C#1 do, and follows them.
    setParameter(*processor, "manualKeyswitches", 1.0f);
    editor->timerCallback();
    EXPECT_EQ(manual->getAlpha(), 1.0f);
    manual->setToggleState(true, juce::sendNotificationSync);
    playBlock();
    EXPECT_EQ(processor->selectedManual(), cbx::upperManual);
    EXPECT_TRUE(manual->getToggleState());

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer lower;
    lower.addEvent(juce::MidiMessage::noteOn(1, Manuals::lowerSwitchKey, static_cast<juce::uint8>(90)), 0);
    processor->processBlock(buffer, lower);
    editor->timerCallback();
    EXPECT_EQ(processor->selectedManual(), cbx::lowerManual);
    EXPECT_FALSE(manual->getToggleState());
    EXPECT_EQ(manual->getButtonText(), "Keys: lower");
}

TEST_F(TwoManualWindow, KeysShowTheStringsTheyPluckAndSilentKeysAreDimmed)
{
    load(englishDouble);  // FF to f'''
    const auto keyAt = [&](int note) { return keyboard->getRectangleForKey(note).toNearestInt() + juce::Point<int>(10, 448); };
    const auto colourOf = [&](const juce::Image& picture, int note) {
        return medianColour(picture, keyAt(note).getCentreX(), 448 + 40);
    };
    const auto plain = uitest::snapshot(*editor);
    for (int key = 29; key <= 89; ++key)
        EXPECT_EQ(keyboard->stringOfKey(key), key);

    struct Case {
        float shift, bassOctave;
        std::vector<std::pair<int, int>> keys;  // key, string (-1: none)
    };
    const Case cases[] = {
        {0.0f, 1.0f, {{40, 36}, {42, 38}, {44, 40}, {41, 41}, {36, -1}, {37, -1}, {39, -1}, {29, -1}, {45, 45}}},
        {0.0f, 2.0f, {{35, 31}, {37, 33}, {39, 35}, {36, 36}, {29, -1}, {34, -1}}},
        {1.0f, 0.0f, {{60, 61}, {29, 30}, {88, 89}, {89, -1}}},
        {-2.0f, 1.0f, {{40, 34}, {42, 36}, {30, -1}, {31, -1}, {41, 39}, {60, 58}}},
        {0.0f, 3.0f, {{37, 42}, {39, 44}, {40, 36}, {42, 38}, {44, 40}, {36, -1}, {38, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << ", bass octave " << c.bassOctave);
        setParameter(*processor, "keyboardShift", c.shift);
        setParameter(*processor, "bassOctave", c.bassOctave);
        editor->timerCallback();
        for (const auto& [key, string] : c.keys)
            EXPECT_EQ(keyboard->stringOfKey(key), string) << "key " << key;
    }

    // In the C/E short octave the silent D key is dimmed, the F key keeps its ivory.
    setParameter(*processor, "keyboardShift", 0.0f);
    setParameter(*processor, "bassOctave", 1.0f);
    editor->timerCallback();
    const auto shortOctave = uitest::snapshot(*editor);
    EXPECT_GT(colourDistance(colourOf(shortOctave, 38), colourOf(plain, 38)), 30);
    EXPECT_LE(colourDistance(colourOf(shortOctave, 41), colourOf(plain, 41)), 2);

    // Back to chromatic and unshifted: the keys exactly as before.
    setParameter(*processor, "bassOctave", 0.0f);
    editor->timerCallback();
    EXPECT_TRUE(uitest::samePixels(uitest::snapshot(*editor), plain));
}

}  // namespace
