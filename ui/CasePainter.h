#pragma once
// The editor's ground, painted as the case of a period harpsichord: walnut grain, a
// lid panel of block-printed red paper with a gilt lattice, a carved rose between the
// two words of the instrument's name, Latin inscriptions, four parchment panels that
// frame the control sections, a dark rail with flower garlands and a motto above the
// keys, and a frame around the keyboard.
//
// Coordinates are floats in the editor's own pixels (1040 wide; 684 high under the
// standalone application, 640 otherwise). The textures draw from juce::Random with
// fixed seeds (1575 for the grain, 42 for the lid, each panel's x for its speckles),
// so every run paints the same picture; the order of the draws is part of it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora {

// Draws the whole case into g, in window units, for a window of the given size.
void drawCase(juce::Graphics& g, float width, float height);

// The case rendered once at twice the window's resolution (an ARGB image of
// 2 width x 2 height, cleared before drawing), for the editor to copy when it paints.
juce::Image renderCase(int width, int height);

// The carved rose at the centre (cx, cy) with the given outer radius: the rose of the
// case, and the application's icon.
void drawRose(juce::Graphics& g, float cx, float cy, float radius);

}  // namespace velmora
