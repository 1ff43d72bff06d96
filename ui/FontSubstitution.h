#pragma once
// Period typefaces on systems that lack them.
//
// The editor asks for "Palatino Linotype" and "Garamond" by family name. Where the
// system has no face of that family, the framework would draw a nameless sans-serif
// face with other metrics. substituteTypefaceFor serves the free faces built into the
// program (EmbeddedFonts.h) instead, picking the embedded style nearest to the
// requested one; it returns null when the system has the family itself or nothing
// is embedded for it, and the ordinary lookup applies.
//
// The framework asks only the default look-and-feel for typefaces, whatever look a
// component uses. FontSubstitution is therefore a plain LookAndFeel_V4 (the
// framework's default appearance, unchanged) that serves the substitutes and makes
// itself the default while it exists; editors share one instance through
// juce::SharedResourcePointer, so it lives while any editor is open.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora {

juce::Typeface::Ptr substituteTypefaceFor(const juce::Font& font);

class FontSubstitution : public juce::LookAndFeel_V4 {
public:
    FontSubstitution();
    ~FontSubstitution() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

private:
    juce::WeakReference<juce::LookAndFeel> previousDefault;

    JUCE_DECLARE_NON_COPYABLE(FontSubstitution)
};

}  // namespace velmora
