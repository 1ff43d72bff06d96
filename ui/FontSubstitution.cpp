#include "FontSubstitution.h"

#include "EmbeddedFonts.h"

namespace velmora {

namespace {

bool systemHasFamily(const juce::String& family)
{
    return juce::Font::findAllTypefaceNames().contains(family, true);
}

bool isBoldStyle(const juce::String& style)
{
    return style.containsIgnoreCase("Bold");
}

bool isItalicStyle(const juce::String& style)
{
    return style.containsIgnoreCase("Italic") || style.containsIgnoreCase("Oblique");
}

// The embedded face of the family whose weight and slant come nearest the request:
// the slant matters more than the weight, so a missing bold italic becomes italic.
const EmbeddedFace* nearestEmbeddedFace(const juce::String& family, const juce::String& style)
{
    const bool bold = isBoldStyle(style);
    const bool italic = isItalicStyle(style);
    const EmbeddedFace* best = nullptr;
    int bestScore = -1;

    for (std::size_t i = 0; i < embeddedFaceCount; ++i) {
        const auto& face = embeddedFaces[i];
        if (face.data == nullptr || face.size == 0 || !family.equalsIgnoreCase(face.family))
            continue;
        const int score = (isItalicStyle(face.style) == italic ? 2 : 0)
                        + (isBoldStyle(face.style) == bold ? 1 : 0);
        if (score > bestScore) {
            best = &face;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace

juce::Typeface::Ptr substituteTypefaceFor(const juce::Font& font)
{
    const auto family = font.getTypefaceName();
    const auto* face = nearestEmbeddedFace(family, font.getTypefaceStyle());
    if (face == nullptr || systemHasFamily(family))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(face->data, face->size);
}

FontSubstitution::FontSubstitution()
    : previousDefault(&juce::LookAndFeel::getDefaultLookAndFeel())
{
    juce::LookAndFeel::setDefaultLookAndFeel(this);
    // Faces looked up before now (by any look) may be cached fallbacks.
    juce::Typeface::clearTypefaceCache();
}

FontSubstitution::~FontSubstitution()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel(previousDefault.get());
    // The cache may hold typefaces served by this object; let the next lookup decide.
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr FontSubstitution::getTypefaceForFont(const juce::Font& font)
{
    if (auto face = substituteTypefaceFor(font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

}  // namespace velmora
