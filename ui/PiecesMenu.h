#pragma once
// The editor's menu of the thirty built-in keyboard pieces: one submenu per set of
// fifteen, titled and named as the pieces themselves are (BuiltInPieces.h), then a
// separator and "From computer...". A piece's item id is 100 x (set + 1) + index (101 to
// 115, 201 to 215); id 1 asks for a file; a dismissed menu answers 0.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora {

inline constexpr int fromComputerMenuId = 1;

juce::PopupMenu makePiecesMenu();

}  // namespace velmora
