#include "PiecesMenu.h"

#include "midi/BuiltInPieces.h"

namespace velmora {

juce::PopupMenu makePiecesMenu()
{
    juce::PopupMenu menu;
    for (int set = 0; set < builtInPieces::setCount; ++set) {
        juce::PopupMenu pieces;
        for (int index = 1; index <= builtInPieces::piecesPerSet; ++index)
            pieces.addItem(builtInPieces::menuItemId(set, index), builtInPieces::songName(set, index));
        menu.addSubMenu(builtInPieces::menuTitle(set), pieces);
    }
    menu.addSeparator();
    menu.addItem(fromComputerMenuId, "From computer...");
    return menu;
}

}  // namespace velmora
