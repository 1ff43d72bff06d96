#include "Keyboard.h"

namespace velmora {

namespace {
constexpr juce::uint32 ink = 0xff2a1d12;
constexpr juce::uint32 bronze = 0xff8a6a22;
}  // namespace

void Keyboard::drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                             bool, juce::Colour, juce::Colour)
{
    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float h = area.getHeight();

    g.setGradientFill(juce::ColourGradient(juce::Colour(ivoryTop), x, y, juce::Colour(ivoryBottom), x, y + h, false));
    g.fillRect(area);

    g.setColour(juce::Colour(ink).withAlpha(0.55f));
    g.drawLine(x + w, y, x + w, y + h, 1.0f);

    if (midiNoteNumber % 12 == 0) {
        const float room = juce::jmax(0.0f, h - 4.0f);
        const float textHeight = juce::jmin(room, 14.0f);
        g.setColour(juce::Colour(bronze));
        g.setFont(juce::Font("Palatino Linotype", 11.0f, juce::Font::bold));
        g.drawText("C" + juce::String(midiNoteNumber / 12 - 1), juce::Rectangle<float>(x, y + room - textHeight, w, textHeight),
                   juce::Justification::centred, true);
    }

    if (isDown) {
        // The tint leaves the 1-pixel separator on the right untouched.
        g.setColour(juce::Colour(heldTint).withAlpha(0.28f));
        g.fillRect(x, y, juce::jmax(0.0f, w - 1.0f), h);
        g.setColour(juce::Colours::black.withAlpha(0.18f));
        g.fillRect(x, y, w, 4.0f);
    }
}

void Keyboard::drawBlackNote(int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool, juce::Colour)
{
    // A held sharp sinks: 2 pixels shorter.
    auto r = area;
    if (isDown)
        r.setHeight(juce::jmax(0.0f, area.getHeight() - 2.0f));

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRect(r.getX() + 2.0f, r.getY() + 1.5f, r.getWidth(), r.getHeight());

    auto top = juce::Colour(ebonyTop);
    auto bottom = juce::Colour(ebonyBottom);
    if (isDown) {
        top = top.interpolatedWith(juce::Colour(heldTint), 0.8f);
        bottom = bottom.interpolatedWith(juce::Colour(heldTint), 0.5f);
    }
    g.setGradientFill(juce::ColourGradient(top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    g.fillRect(r);

    g.setColour(juce::Colour(0xffeee4c9).withAlpha(0.85f));
    g.fillRect(r.getX() + 1.5f, r.getBottom() - 4.0f, r.getWidth() - 3.0f, 2.0f);

    g.setColour(juce::Colour(bronze).withAlpha(isDown ? 0.8f : 0.5f));
    g.drawRect(r, 0.8f);
}

}  // namespace velmora
