// The on-screen keyboard as drawn: ivory and ebony keys, octave labels on the Cs only,
// the tint of a held natural and the sinking of a held sharp, whoever holds the note.
#include "UiTestSupport.h"

#include "Keyboard.h"

#include <gtest/gtest.h>

namespace {

using uitest::colourDistance;

const juce::Colour ivoryTop(0xffeee4c9), ivoryBottom(0xffd9cca6);
const juce::Colour ebonyTop(0xff2e2016), ebonyBottom(0xff110a05);
const juce::Colour vermilion(0xffad342a);

// The editor's keyboard: MIDI 31 to 88 on 1020 by 150 pixels, 30 pixels a white key.
struct KeyboardFixture : testing::Test {
    juce::MidiKeyboardState state;
    velmora::Keyboard keyboard{state, juce::MidiKeyboardComponent::horizontalKeyboard};

    KeyboardFixture()
    {
        keyboard.setScrollButtonsVisible(false);
        keyboard.setBlackNoteLengthProportion(0.62f);
        keyboard.setBlackNoteWidthProportion(0.62f);
        keyboard.setAvailableRange(31, 88);
        keyboard.setLowestVisibleKey(31);
        keyboard.setSize(1020, 150);
        keyboard.setKeyWidth(30.0f);
    }

    juce::Image picture() { return uitest::snapshot(keyboard); }
    juce::Rectangle<int> key(int note) const { return keyboard.getRectangleForKey(note).toNearestInt(); }
};

bool isBlack(int note)
{
    switch (note % 12) {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

TEST_F(KeyboardFixture, ShowsTheCompassWithIvoryNaturalsAndEbonySharps)
{
    EXPECT_EQ(keyboard.getRangeStart(), 31);
    EXPECT_EQ(keyboard.getRangeEnd(), 88);
    EXPECT_EQ(key(31).getX(), 0);
    EXPECT_EQ(key(88).getRight(), 1020);
    EXPECT_EQ(key(31).getWidth(), 30);
    EXPECT_EQ(key(31).getHeight(), 150);
    EXPECT_NEAR(keyboard.getRectangleForKey(32).getHeight(), 93.0f, 0.01f);
    EXPECT_NEAR(keyboard.getRectangleForKey(32).getWidth(), 18.6f, 0.01f);

    const auto image = picture();
    // A natural below the sharps: the ivory gradient at that height.
    const int y = 120;
    const auto expectedIvory = ivoryTop.interpolatedWith(ivoryBottom, (float) y / 150.0f);
    EXPECT_LE(colourDistance(uitest::medianColour(image, key(33).getCentreX(), y), expectedIvory), 4);
    // The middle of a sharp: the ebony gradient half way down.
    const auto sharp = key(32);
    const auto expectedEbony = ebonyTop.interpolatedWith(ebonyBottom, 0.5f);
    EXPECT_LE(colourDistance(uitest::medianColour(image, sharp.getCentreX(), sharp.getCentreY(), 1), expectedEbony), 4);
}

TEST_F(KeyboardFixture, OnlyTheCsCarryALabel)
{
    const auto image = picture();
    std::vector<int> labelled;
    for (int note = 31; note <= 88; ++note) {
        if (isBlack(note))
            continue;
        // Label pixels: bronze letters in the band just above the key's lower end.
        const auto k = key(note);
        int marks = 0;
        for (int y = 150 - 18; y < 150 - 4; ++y)
            for (int x = k.getX() + 3; x < k.getRight() - 3; ++x) {
                const auto expected = ivoryTop.interpolatedWith(ivoryBottom, ((float) y + 0.5f) / 150.0f);
                if (colourDistance(image.getPixelAt(x, y), expected) > 40)
                    ++marks;
            }
        if (marks > 10)
            labelled.push_back(note);
    }
    EXPECT_EQ(labelled, (std::vector<int>{36, 48, 60, 72, 84}));
}

TEST_F(KeyboardFixture, AHeldNaturalIsTintedButKeepsItsSeparator)
{
    const auto resting = picture();
    state.noteOn(1, 60, 1.0f);
    const auto held = picture();

    const auto k = key(60);
    const int y = 120;
    const auto base = ivoryTop.interpolatedWith(ivoryBottom, (float) y / 150.0f);
    const auto tinted = base.overlaidWith(vermilion.withAlpha(0.28f));
    EXPECT_LE(colourDistance(uitest::medianColour(held, k.getCentreX(), y), tinted), 4);
    // The tint covers all but the last pixel column of the key, the separator's.
    EXPECT_NE(held.getPixelAt(k.getRight() - 2, y), resting.getPixelAt(k.getRight() - 2, y));
    EXPECT_EQ(held.getPixelAt(k.getRight() - 1, y), resting.getPixelAt(k.getRight() - 1, y));
    // A dark band across the top 4 pixels.
    EXPECT_LT(held.getPixelAt(k.getCentreX(), 1).getBrightness(), resting.getPixelAt(k.getCentreX(), 1).getBrightness());
    // Nothing else changes.
    EXPECT_EQ(held.getPixelAt(key(62).getCentreX(), y), resting.getPixelAt(key(62).getCentreX(), y));
}

TEST_F(KeyboardFixture, AHeldSharpSinksTwoPixelsAndReddens)
{
    // The light strip of the front edge: the first bright row down the key's middle.
    const auto frontEdgeRow = [](const juce::Image& image, int x) {
        for (int y = 0; y < 150; ++y)
            if (image.getPixelAt(x, y).getBrightness() > 0.6f)
                return y;
        return -1;
    };

    const auto sharp = key(61);
    const int x = sharp.getCentreX();
    const auto resting = picture();
    state.noteOn(3, 61, 0.5f);  // any channel, any velocity: the state is what is drawn
    const auto held = picture();

    const int restingEdge = frontEdgeRow(resting, x);
    EXPECT_EQ(restingEdge, 93 - 4);
    EXPECT_EQ(frontEdgeRow(held, x), restingEdge - 2);
    EXPECT_GT(held.getPixelAt(x, 20).getRed(), resting.getPixelAt(x, 20).getRed() + 60);
}

}  // namespace
