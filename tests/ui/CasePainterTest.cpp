// The painted case: the same picture on every run, at twice the window's resolution,
// with its grounds in their colours.
#include "UiTestSupport.h"

#include "CasePainter.h"

#include <gtest/gtest.h>

namespace {

using uitest::colourDistance;
using uitest::medianColour;

// Median colour around a point given in window units of a picture at twice the size.
juce::Colour at(const juce::Image& picture, float x, float y)
{
    return medianColour(picture, juce::roundToInt(2.0f * x), juce::roundToInt(2.0f * y), 5);
}

juce::Colour alongGradient(juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end,
                           juce::Point<float> p)
{
    const auto d = end - start;
    const float t = ((p - start).getDotProduct(d)) / d.getDotProduct(d);
    return from.interpolatedWith(to, t);
}

TEST(CasePainter, PaintsTheSamePictureEveryTime)
{
    for (const int height : {684, 640}) {
        SCOPED_TRACE(height);
        const auto first = velmora::renderCase(1040, height);
        const auto second = velmora::renderCase(1040, height);
        EXPECT_EQ(first.getWidth(), 2080);
        EXPECT_EQ(first.getHeight(), 2 * height);
        EXPECT_EQ(first.getFormat(), juce::Image::ARGB);
        EXPECT_TRUE(uitest::samePixels(first, second));
    }
}

TEST(CasePainter, GroundsHaveTheirColours)
{
    const auto picture = velmora::renderCase(1040, 684);

    // The lid's red paper between the name band and the gilt border.
    EXPECT_LE(colourDistance(at(picture, 200.0f, 84.0f), juce::Colour(0xff5c2320)), 10);
    // The name band: oxblood darkened by half, at alpha 0.8, over the paper.
    EXPECT_LE(colourDistance(at(picture, 90.0f, 40.0f),
                             juce::Colour(0xff5c2320).overlaidWith(juce::Colour(0xcc3d1715))), 10);

    // A parchment panel: its diagonal gradient at that point.
    const juce::Point<float> p(128.0f, 336.0f);
    EXPECT_LE(colourDistance(at(picture, p.x, p.y),
                             alongGradient(juce::Colour(0xfff3e9c9), {10.0f, 118.0f}, juce::Colour(0xffd8c58f),
                                           {256.0f, 388.0f}, p)),
              6);

    // The dark rail above the keys, between a garland and the motto.
    EXPECT_LE(colourDistance(at(picture, 450.0f, 404.0f), juce::Colour(0xff22140a)), 6);

    // The walnut at the window's left margin.
    EXPECT_LE(colourDistance(at(picture, 4.0f, 300.0f),
                             juce::Colour(0xff4a2f19).interpolatedWith(juce::Colour(0xff2e1b0e), 300.0f / 684.0f)),
              12);

    // The rose: a gilt petal straight up from its centre, over the dark ground.
    EXPECT_LE(colourDistance(at(picture, 520.0f, 52.0f - 0.52f * 34.0f),
                             juce::Colour(0xff140d07).overlaidWith(juce::Colour(0xffd2ad56).withAlpha(0.92f))),
              12);
}

}  // namespace
