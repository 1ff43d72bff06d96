// dulvane-icon FOLDER SIZE...
//
// Draws the application's icon, the carved rose of the case, on a transparent ground and
// writes it as FOLDER/SIZExSIZE/apps/dulvane-single.png for every SIZE (the icon theme's
// layout). The rose fills the square but for a margin of one part in 36. Exits 1 when a
// size is not a number from 16 to 1024 or a picture cannot be written.
#include "CasePainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace {

bool writeIcon(const juce::File& folder, int size)
{
    juce::Image icon(juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g(icon);
        // In units of a 72-pixel square: the rose's radius is 34 and its rim 3 wide.
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(size) / 72.0f));
        velmora::drawRose(g, 36.0f, 36.0f, 34.0f);
    }
    const juce::String name = juce::String(size) + "x" + juce::String(size);
    const juce::File file = folder.getChildFile(name).getChildFile("apps").getChildFile("dulvane-single.png");
    if (!file.getParentDirectory().createDirectory())
        return false;
    file.deleteFile();
    juce::FileOutputStream stream(file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream(icon, stream);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("Usage: dulvane-icon FOLDER SIZE...\n", stderr);
        return 1;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = juce::String(argv[i]).getIntValue();
        if (size < 16 || size > 1024 || !writeIcon(folder, size)) {
            std::fprintf(stderr, "dulvane-icon: cannot write the %s-pixel icon into %s\n", argv[i], argv[1]);
            return 1;
        }
    }
    return 0;
}
