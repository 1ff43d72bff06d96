#pragma once
// The editor's on-screen harpsichord keyboard: ivory naturals and ebony sharps in the
// instrument's colours, octave labels on every C and a vermilion tint on held keys.
//
// Only the drawing of the keys is its own. The mouse handling, the key geometry and
// the link to the shared juce::MidiKeyboardState are the framework's, so a key shows
// as held whoever holds it: a click, the MIDI input or the MIDI file player. Areas are
// in the keyboard's own pixels; hovering draws nothing different.

#include <juce_audio_utils/juce_audio_utils.h>

namespace velmora {

class Keyboard : public juce::MidiKeyboardComponent {
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;

    static constexpr juce::uint32 ivoryTop = 0xffeee4c9;
    static constexpr juce::uint32 ivoryBottom = 0xffd9cca6;
    static constexpr juce::uint32 ebonyTop = 0xff2e2016;
    static constexpr juce::uint32 ebonyBottom = 0xff110a05;
    static constexpr juce::uint32 heldTint = 0xffad342a;

    void drawWhiteNote(int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                       bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                       bool isOver, juce::Colour noteFillColour) override;
};

}  // namespace velmora
