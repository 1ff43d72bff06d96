// The editor's picture: the case, the keys and the knobs in their colours, and the same
// picture from two editors.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;
using uitest::colourDistance;
using uitest::medianColour;
using uitest::nearestDistance;

struct PictureWithInstrument : PreparedProcessors {};

TEST_F(PictureWithInstrument, PictureShowsTheCaseTheKeysAndTheKnobs)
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

    // A knob's resting value sits straight on the panel: beside the text, its box shows
    // nothing but the painted case.
    juce::Image ground(juce::Image::ARGB, 1040, 684, true);
    {
        juce::Graphics g(ground);
        g.drawImage(velmora::renderCase(1040, 684), ground.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    auto* volume = withTooltip<juce::Slider>(editor, "Output level.");
    ASSERT_NE(volume, nullptr);
    const auto valueBox = volume->getLookAndFeel().getSliderLayout(*volume).textBoxBounds + volume->getPosition();
    for (const auto& p : {valueBox.getTopLeft() + juce::Point<int>(1, 1), valueBox.getBottomLeft() + juce::Point<int>(3, -2)})
        EXPECT_EQ(picture.getPixelAt(p.x, p.y), ground.getPixelAt(p.x, p.y)) << p.toString();

    // A held key takes the vermilion tint, whoever holds it.
    standalone->keyboardState.noteOn(1, 60, 1.0f);
    const auto held = uitest::snapshot(editor);
    standalone->keyboardState.noteOff(1, 60, 0.0f);
    EXPECT_LE(colourDistance(medianColour(held, keyAt(60).getCentreX(), y),
                             ivory.overlaidWith(juce::Colour(0xffad342a).withAlpha(0.28f))),
              4);
}

TEST_F(PictureWithInstrument, KnobPointerShowsTheValue)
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
