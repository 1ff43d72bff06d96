#pragma once
// The thirty pieces embedded in the program: two sets of fifteen, one piece in each of
// fifteen keys, as standard MIDI files under the resource names "invent1_mid" ..
// "invent15_mid" (two voices) and "kqz787_mid" .. "kqz801_mid" (three voices). This unit
// names them (menu titles, resource names, song titles), finds their embedded data and
// reads them; the processor's `loadBuiltInPiece` hands what `readPiece` reads to its
// player. Sets count from 0, pieces from 1.

#include "midi/MidiFilePlayer.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace builtInPieces {

constexpr int setCount = 2;
constexpr int piecesPerSet = 15;

/// "Two-Part Inventions (Orvald)" or "Three-Part Inventions (Orvald)"; empty for no such set.
juce::String menuTitle(int set);

/// "C major", "C minor", ... "B minor" for index 1 .. 15; empty otherwise.
juce::String keyName(int index);

/// The catalogue number: 772 + index - 1 in set 0, 787 + index - 1 in set 1.
int catalogueNumber(int set, int index);

/// "invent4_mid", "kqz790_mid": the prefix, the index (set 0) or the catalogue number
/// (set 1), then "_mid". Empty for a set or index that does not exist.
juce::String resourceName(int set, int index);

/// The song's title, "No. 4 in D minor  (KQZ 775)" (two blanks before the parenthesis).
juce::String songName(int set, int index);

/// The embedded MIDI file of a piece, or null (size 0) when no resource has its name.
const char* embeddedData(int set, int index, int& size);

/// Reads a piece into a song named with its title, straight from the embedded data (not
/// copied). Returns null with `error` untouched when the piece is not embedded, and null
/// with the reader's message when it cannot be read.
std::shared_ptr<const MidiFilePlayer::Song> readPiece(int set, int index, juce::String& error);

/// The editor's menu item id of a piece, 100 x (set + 1) + index, and back.
inline int menuItemId(int set, int index) { return 100 * (set + 1) + index; }
inline int setOfMenuItem(int id) { return id / 100 - 1; }
inline int indexOfMenuItem(int id) { return id % 100; }

}  // namespace builtInPieces
