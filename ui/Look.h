#pragma once
// The editor's period style: parchment and dark-walnut colours, the "Palatino
// Linotype" face, bevelled parchment buttons and boxes, lozenge toggle switches, a
// drawn repeat icon for the loop switch, and turned, engraved rotary knobs with a
// printed scale. Whatever is not set here comes from LookAndFeel_V4 with its default
// (dark) colour scheme.
//
// All coordinates are floats in the drawn component's own pixels. Angles of the
// knob and the repeat icon run clockwise from twelve o'clock, in radians: the point
// at angle a and distance d from (cx, cy) is (cx + d sin a, cy - d cos a).
//
// The look has no data of its own. It also serves the built-in substitutes for the
// two period faces when the system lacks them (FontSubstitution.h), so the
// substitution holds wherever this look is the default one.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora {

class Look : public juce::LookAndFeel_V4 {
public:
    // Palette.
    static constexpr juce::uint32 ink = 0xff2a1d12;
    static constexpr juce::uint32 lightParchment = 0xfff3e9c9;
    static constexpr juce::uint32 parchment = 0xffe9dbb2;
    static constexpr juce::uint32 deepParchment = 0xffd8c58f;
    static constexpr juce::uint32 bronze = 0xff8a6a22;
    static constexpr juce::uint32 gold = 0xffd2ad56;
    static constexpr juce::uint32 lightGold = 0xffeacf84;
    static constexpr juce::uint32 oxblood = 0xff5c2320;
    static constexpr juce::uint32 vermilion = 0xffad342a;
    static constexpr juce::uint32 capCentre = 0xff6b4727;
    static constexpr juce::uint32 capEdge = 0xff2e1b0e;
    static constexpr juce::uint32 ivory = 0xffeee4c9;
    static constexpr juce::uint32 railGround = 0xff22140a;  // the rail above the keys

    static constexpr const char* bookFace = "Palatino Linotype";

    Look();

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox(juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float position,
                          float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;

    // juce::AlertWindow::LookAndFeelMethods: parchment with a bronze edge, the warning
    // triangle whole inside the window beside the message.
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    // Where an alert window of the given size draws its icon: whole inside it, clear of
    // its edges (the framework's own look lets the window cut its top and left off).
    static juce::Rectangle<float> alertIconArea(juce::Rectangle<float> window);

    // juce::LookAndFeel
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

private:
    void drawRepeatButton(juce::Graphics&, juce::Rectangle<float> bounds, bool on, bool highlighted);

    JUCE_DECLARE_NON_COPYABLE(Look)
};

}  // namespace velmora
