// The look's drawing, checked on pictures: knob pointer angles, toggle sizes, the repeat
// icon, pressed buttons, the combo-box arrow, value boxes, and the period faces.
#include "UiTestSupport.h"

#include "EmbeddedFonts.h"
#include "FontSubstitution.h"
#include "Look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using uitest::colourDistance;
using uitest::nearestDistance;

constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour ivory(0xffeee4c9);
const juce::Colour ink(0xff2a1d12);
const juce::Colour gold(0xffd2ad56);
const juce::Colour parchment(0xffe9dbb2);
const juce::Colour deepParchment(0xffd8c58f);
const juce::Colour vermilion(0xffad342a);
const juce::Colour oxblood(0xff5c2320);
const juce::Colour ground(0xff00ff00);  // a colour the look never uses

juce::Image drawn(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(ground);
    draw(g);
    return image;
}

juce::Point<float> polar(float cx, float cy, float radius, float angle)
{
    return {cx + radius * std::sin(angle), cy - radius * std::cos(angle)};
}

TEST(Look, KnobPointerFollowsThePositionAcrossTheScale)
{
    velmora::Look look;
    juce::Slider slider;
    const float start = 1.25f * pi, end = 2.75f * pi;

    // An 80-pixel square: usable 74, outer radius 37, knob 29, cap 26, centre (40, 40).
    const float cx = 40.0f, cy = 40.0f, cap = 26.0f;
    const struct {
        float position;
        float expectedAngle;
    } cases[] = {
        {0.0f, start},             // the first major tick, lower left
        {0.5f, 2.0f * pi},         // straight up
        {1.0f, end},               // the last major tick, lower right
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const auto image = drawn(80, 80, [&](juce::Graphics& g) {
            look.drawRotarySlider(g, 0, 0, 80, 80, c.position, start, end, slider);
        });
        EXPECT_LE(nearestDistance(image, polar(cx, cy, 0.6f * cap, c.expectedAngle), ivory), 24);
        EXPECT_LE(nearestDistance(image, polar(cx, cy, 0.85f * cap, c.expectedAngle), ivory), 24);
        // Half a turn away there is only the dark cap.
        EXPECT_GT(nearestDistance(image, polar(cx, cy, 0.6f * cap, c.expectedAngle + pi), ivory), 80);
    }

    // Straight up is the pixel column through the centre.
    const auto upright = drawn(80, 80, [&](juce::Graphics& g) {
        look.drawRotarySlider(g, 0, 0, 80, 80, 0.5f, start, end, slider);
    });
    EXPECT_LE(colourDistance(upright.getPixelAt(40, (int) (cy - 0.6f * cap)), ivory), 24);
    EXPECT_LE(colourDistance(upright.getPixelAt(39, (int) (cy - 0.6f * cap)), ivory), 24);
}

TEST(Look, ToggleLozengeGrowsWithTheButtonUpToItsLimit)
{
    velmora::Look look;
    // (button height, lozenge size): min(h - 4, 22).
    const struct {
        int height;
        float size;
    } cases[] = {{18, 14.0f}, {32, 22.0f}, {40, 22.0f}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        juce::ToggleButton button;
        button.setSize(60, c.height);
        button.setToggleState(true, juce::dontSendNotification);
        const auto image = drawn(60, c.height, [&](juce::Graphics& g) { look.drawToggleButton(g, button, false, false); });

        const float d = c.size / 2.0f;
        const float cx = d + 2.0f;
        const int row = c.height / 2;
        // On: vermilion in the middle.
        EXPECT_LE(colourDistance(image.getPixelAt((int) cx, row), vermilion), 8);
        // The rightmost touched pixel of the middle row is the lozenge's tip plus half its outline.
        int rightmost = -1;
        for (int x = 0; x < 60; ++x)
            if (colourDistance(image.getPixelAt(x, row), ground) > 16)
                rightmost = x;
        EXPECT_NEAR(rightmost, (int) std::floor(cx + d + 0.7f), 1);
    }

    juce::ToggleButton off;
    off.setSize(60, 18);
    const auto image = drawn(60, 18, [&](juce::Graphics& g) { look.drawToggleButton(g, off, false, false); });
    EXPECT_LE(colourDistance(image.getPixelAt(9, 9), deepParchment), 8);
}

TEST(Look, RepeatIconShowsOnlyArrowsParchmentWhenOn)
{
    velmora::Look look;
    juce::ToggleButton loop("Loop");
    loop.setComponentID("repeat");
    loop.setSize(34, 28);

    // Radius min(34, 28) / 2 - 6 = 8 about (17, 14); a point half way along
    // the first arc (22 to 147 degrees).
    const auto onArc = polar(17.0f, 14.0f, 8.0f, juce::degreesToRadians(84.5f));

    for (const bool highlighted : {false, true}) {
        loop.setToggleState(true, juce::dontSendNotification);
        const auto on = drawn(34, 28, [&](juce::Graphics& g) { look.drawToggleButton(g, loop, highlighted, false); });
        EXPECT_LE(nearestDistance(on, onArc, parchment), 10);
        EXPECT_LE(colourDistance(on.getPixelAt(17, 14), vermilion), 8);
    }

    loop.setToggleState(false, juce::dontSendNotification);
    const auto off = drawn(34, 28, [&](juce::Graphics& g) { look.drawToggleButton(g, loop, false, false); });
    EXPECT_LE(nearestDistance(off, onArc, gold), 10);
    EXPECT_LE(colourDistance(off.getPixelAt(17, 14), ink), 8);

    // The button text is never drawn, only the icon.
    loop.setSize(120, 28);
    const auto withText = drawn(120, 28, [&](juce::Graphics& g) { look.drawToggleButton(g, loop, false, false); });
    loop.setButtonText({});
    const auto withoutText = drawn(120, 28, [&](juce::Graphics& g) { look.drawToggleButton(g, loop, false, false); });
    EXPECT_TRUE(uitest::samePixels(withText, withoutText));
}

TEST(Look, PressedTextButtonIsFlatDeepParchment)
{
    velmora::Look look;
    juce::TextButton button("Play");
    button.setSize(66, 28);

    const auto pressed = drawn(66, 28, [&](juce::Graphics& g) {
        look.drawButtonBackground(g, button, juce::Colours::red, false, true);
    });
    EXPECT_LE(colourDistance(pressed.getPixelAt(33, 5), deepParchment), 2);
    EXPECT_LE(colourDistance(pressed.getPixelAt(33, 22), deepParchment), 2);

    // At rest the top is light parchment, whatever colour the button asks for.
    const auto resting = drawn(66, 28, [&](juce::Graphics& g) {
        look.drawButtonBackground(g, button, juce::Colours::red, false, false);
    });
    EXPECT_GT(resting.getPixelAt(33, 5).getBrightness(), resting.getPixelAt(33, 22).getBrightness());
    EXPECT_LE(colourDistance(resting.getPixelAt(33, 5),
                             juce::Colour(0xfff3e9c9).interpolatedWith(deepParchment, 5.5f / 27.0f)),
              3);
}

TEST(Look, ComboBoxArrowSinksOnePixelWhileHeld)
{
    velmora::Look look;
    juce::ComboBox box;
    box.setSize(218, 27);

    const auto topOfArrow = [&](bool down) {
        const auto image = drawn(218, 27, [&](juce::Graphics& g) {
            look.drawComboBox(g, 218, 27, down, 0, 0, 0, 0, box);
        });
        for (int y = 0; y < 27; ++y)
            if (colourDistance(image.getPixelAt(218 - 14, y), oxblood) < 40)
                return y;
        return -1;
    };

    const int up = topOfArrow(false);
    ASSERT_GT(up, 0);
    EXPECT_EQ(topOfArrow(true), up + 1);
}

TEST(Look, KnobValueRestsOnThePanelWhileLinearSlidersKeepTheirBox)
{
    velmora::Look look;
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0x8cd8c58f));
    std::unique_ptr<juce::Label> knobBox(look.createSliderTextBox(knob));
    EXPECT_TRUE(knobBox->findColour(juce::Label::backgroundColourId).isTransparent());
    EXPECT_TRUE(knobBox->findColour(juce::Label::outlineColourId).isTransparent());
    EXPECT_EQ(knobBox->findColour(juce::Label::textColourId), ink);
    EXPECT_EQ(knobBox->getFont().getTypefaceName(), "Palatino Linotype");
    EXPECT_TRUE(knobBox->getFont().isBold());
    EXPECT_FLOAT_EQ(knobBox->getFont().getHeight(), 13.0f);

    juce::Slider tempo(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    tempo.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0x8cd8c58f));
    std::unique_ptr<juce::Label> tempoBox(look.createSliderTextBox(tempo));
    EXPECT_EQ(tempoBox->findColour(juce::Label::backgroundColourId), juce::Colour(0x8cd8c58f));
}

TEST(Look, PeriodFacesStandInWhenTheSystemLacksThem)
{
    if (juce::Font::findAllTypefaceNames().contains("Palatino Linotype"))
        GTEST_SKIP() << "the system has Palatino Linotype itself";

    velmora::Look look;
    const struct {
        juce::Font font;
        const char* family;
        const char* style;
    } cases[] = {
        {juce::Font("Palatino Linotype", 13.0f, juce::Font::italic), "TeX Gyre Pagella", "Italic"},
        {juce::Font("Palatino Linotype", 13.0f, juce::Font::bold), "TeX Gyre Pagella", "Bold"},
        {juce::Font("Palatino Linotype", 14.0f, juce::Font::plain), "TeX Gyre Pagella", "Regular"},
        {juce::Font("Palatino Linotype", 14.0f, juce::Font::bold | juce::Font::italic), "TeX Gyre Pagella",
         "Bold Italic"},
        {juce::Font("Garamond", 44.0f, juce::Font::bold), "EB Garamond", "Bold"},
        // No bold italic Garamond is embedded: the slant wins over the weight.
        {juce::Font("Garamond", 20.0f, juce::Font::bold | juce::Font::italic), "EB Garamond", "Italic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font.toString());
        const auto face = look.getTypefaceForFont(c.font);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->getName().startsWith(c.family)) << face->getName();
        EXPECT_TRUE(face->getStyle().contains(c.style)) << face->getStyle();
    }

    // A family the system has is left to the system.
    const auto system = juce::Font::findAllTypefaceNames()[0];
    EXPECT_EQ(velmora::substituteTypefaceFor(juce::Font(system, 12.0f, juce::Font::plain)), nullptr);
}

TEST(Look, FontSubstitutionServesTheFacesWhileItLives)
{
    if (juce::Font::findAllTypefaceNames().contains("Palatino Linotype"))
        GTEST_SKIP() << "the system has Palatino Linotype itself";
    const auto* embedded = std::find_if(velmora::embeddedFaces, velmora::embeddedFaces + velmora::embeddedFaceCount,
                                        [](const velmora::EmbeddedFace& face) {
                                            return juce::String(face.family) == "Palatino Linotype"
                                                && juce::String(face.style) == "Italic";
                                        });
    ASSERT_NE(embedded, velmora::embeddedFaces + velmora::embeddedFaceCount) << "the italic period face is not built in";
    // The built-in face itself, for its name and its metrics, whatever else the system has.
    const auto face = juce::Typeface::createSystemTypefaceFor(embedded->data, embedded->size);
    const auto ownWidth = juce::Font(face).withHeight(13.0f).getStringWidthFloat("Temperament");
    ASSERT_GT(ownWidth, 0.0f);

    auto* const before = &juce::LookAndFeel::getDefaultLookAndFeel();
    {
        juce::SharedResourcePointer<velmora::FontSubstitution> fonts;
        const juce::Font caption("Palatino Linotype", 13.0f, juce::Font::italic);
        EXPECT_EQ(caption.getTypefacePtr()->getName(), face->getName());
        EXPECT_EQ(caption.getTypefacePtr()->getStyle(), face->getStyle());
        EXPECT_FLOAT_EQ(caption.getStringWidthFloat("Temperament"), ownWidth);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
    EXPECT_NE(juce::Font("Palatino Linotype", 13.0f, juce::Font::italic).getTypefacePtr()->getName(), face->getName());
}

// The framework draws its own texts (the audio settings, alert windows) in its default
// sans-serif face; on a system without one they would have no letters at all.
TEST(Look, TheFrameworksOwnTextsHaveASansSerifFace)
{
    const juce::Font plain(13.0f);
    EXPECT_TRUE(plain.getTypefacePtr()->getName().isNotEmpty());
    EXPECT_GT(plain.getStringWidthFloat("Audio device type"), 0.0f);
}

}  // namespace

// An alert window's icon lies whole inside the window, clear of its edges, for the
// short warnings the editor shows and for a window too small for the whole icon.
TEST(Look, AlertIconIsWholeInsideTheWindow)
{
    for (const juce::Rectangle<float> window : {juce::Rectangle<float>(0.0f, 0.0f, 420.0f, 160.0f),
                                                juce::Rectangle<float>(0.0f, 0.0f, 350.0f, 90.0f),
                                                juce::Rectangle<float>(0.0f, 0.0f, 300.0f, 40.0f)}) {
        const auto icon = velmora::Look::alertIconArea(window);
        SCOPED_TRACE(window.toString());
        EXPECT_TRUE(window.reduced(10.0f).contains(icon)) << icon.toString();
        EXPECT_GE(icon.getY(), 10.0f) << "the apex is not cut off";
    }
    EXPECT_EQ(velmora::Look::alertIconArea({0.0f, 0.0f, 420.0f, 160.0f}).getHeight(), 48.0f);
}
