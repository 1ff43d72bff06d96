#pragma once
// Helpers for the editor tests: offscreen pictures and their pixels, finding controls in
// a component tree, and colour comparisons with a tolerance for antialiasing and the
// faint random speckles of the painted textures.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace uitest {

inline juce::Image snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Largest difference of the three colour channels.
inline int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

// The per-channel median of a square patch of (2 radius + 1) pixels each way.
inline juce::Colour medianColour(const juce::Image& image, int x, int y, int radius = 2)
{
    std::vector<int> r, g, b;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const auto c = image.getPixelAt(x + dx, y + dy);
            r.push_back(c.getRed());
            g.push_back(c.getGreen());
            b.push_back(c.getBlue());
        }
    const auto median = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return (juce::uint8) v[v.size() / 2];
    };
    return juce::Colour(median(r), median(g), median(b));
}

// The pixel of the 3 x 3 neighbourhood that comes nearest the wanted colour.
inline int nearestDistance(const juce::Image& image, juce::Point<float> at, juce::Colour wanted)
{
    int best = 1000;
    const int x = juce::roundToInt(at.x - 0.5f), y = juce::roundToInt(at.y - 0.5f);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = std::min(best, colourDistance(image.getPixelAt(x + dx, y + dy), wanted));
    return best;
}

inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour(x, y) != db.getPixelColour(x, y))
                return false;
    return true;
}

// Depth-first search of a component tree for a component of type T that matches.
template <typename T>
T* findChild(juce::Component& root, std::function<bool(T&)> matches = [](T&) { return true; })
{
    for (auto* child : root.getChildren()) {
        if (auto* typed = dynamic_cast<T*>(child); typed != nullptr && matches(*typed))
            return typed;
        if (auto* found = findChild<T>(*child, matches))
            return found;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> findChildren(juce::Component& root, std::function<bool(T&)> matches = [](T&) { return true; })
{
    std::vector<T*> found;
    for (auto* child : root.getChildren()) {
        if (auto* typed = dynamic_cast<T*>(child); typed != nullptr && matches(*typed))
            found.push_back(typed);
        auto deeper = findChildren<T>(*child, matches);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

// Records the areas a component asks to repaint; installed on the component, which
// owns it from then on.
struct RepaintRecorder : juce::CachedComponentImage {
    std::vector<juce::Rectangle<int>> areas;
    int wholeRepaints = 0;

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}
};

}  // namespace uitest
