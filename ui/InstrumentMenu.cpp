#include "InstrumentMenu.h"

#include "instrument/InstrumentLibrary.h"

namespace velmora {

juce::PopupMenu makeInstrumentMenu(const juce::String& playing, bool builtInPlays)
{
    juce::PopupMenu menu;
    menu.addItem(builtInInstrumentMenuId, "Dulvane single", true, builtInPlays);
    menu.addSeparator();
    const auto& library = cbx::instrumentLibrary();
    for (size_t i = 0; i < library.size(); ++i) {
        const auto name = juce::String::fromUTF8(library[i].name.c_str());
        menu.addItem(firstLibraryMenuId + static_cast<int>(i), name, true, name == playing);
    }
    return menu;
}

juce::String libraryInstrumentForMenuId(int id)
{
    const auto& library = cbx::instrumentLibrary();
    const int index = id - firstLibraryMenuId;
    if (index < 0 || index >= static_cast<int>(library.size()))
        return {};
    return juce::String::fromUTF8(library[static_cast<size_t>(index)].name.c_str());
}

}  // namespace velmora
