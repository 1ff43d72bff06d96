#pragma once
// The editor's menu of instruments, opened by the instrument button beside "Load
// instrument...": the built-in "Dulvane single", a separator, then the library of
// historical instruments by name (InstrumentLibrary.h), the one that plays ticked. The
// built-in instrument's item id is 1, library instrument i's is 100 + i; a dismissed menu
// answers 0.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora {

inline constexpr int builtInInstrumentMenuId = 1;
inline constexpr int firstLibraryMenuId = 100;

/// `playing`: the library instrument that plays (empty: the built-in one or a file).
/// `builtInPlays`: whether the built-in instrument plays (ticks its item).
juce::PopupMenu makeInstrumentMenu(const juce::String& playing, bool builtInPlays);

/// The library instrument's name for an item id, or an empty text for any other id.
juce::String libraryInstrumentForMenuId(int id);

}  // namespace velmora
