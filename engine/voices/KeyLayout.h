#pragma once
// Where a key's lever reaches: the string (by its key number) that a key of the keyboard
// plucks, after the bass octave's layout and the keyboard's shift. The keyboard slides
// against the strings: key k plucks the strings of key k + shift, so the temperament and
// the pitch standard stay with the strings. In a short octave the lowest keys play the
// notes their historical layout gives them, and keys that such a keyboard lacks are
// silent. The short octaves are anchored where the old keyboards had them: C/E on the
// strings C2..E2 (keys 36..40), G/B on G1..B1 (keys 31..35).
//
// The layouts, after E. L. Kottick, A History of the Harpsichord (Indiana University
// Press, 2003) and F. Hubbard, Three Centuries of Harpsichord Making (Harvard University
// Press, 1965), as the encyclopaedia article "Short octave" gives them:
//   C/E: the keys E F# G# read C D E (the lowest key, nominally E, sounds C);
//   G/B: the keys B C# D# read G A B (the lowest key, nominally B, sounds G).
//
// The broken octave is the C/E short octave with its two lowest sharps split: the front
// half of each plays the short octave's note (D, E), the back half the sharp a chromatic
// octave has there (F#, G#) (Grove Music Online, "Split key" and "Broken octave"; in the
// 17th century "when more accidentals were required in the bass", T. Pinnock). A MIDI
// keyboard has one key where the original has two halves: the F# and G# keys (42, 44)
// play the front halves, as in the short octave, and the back halves go to the two black
// keys the short octave leaves silent below them, in their order: C# (37) sounds F#,
// D# (39) sounds G#. So the broken octave's keyboard lacks only C and D (36, 38).
//
// Audio thread: plain arithmetic, nothing else.

namespace keyLayout {

enum BassOctave { chromatic = 0, shortOctaveCE = 1, shortOctaveGB = 2, brokenOctaveCE = 3 };
inline constexpr int bassOctaveCount = 4;
inline constexpr int maxShift = 12;  // semitones either way

/// The string key that `key` plucks (0 .. 127), or -1 when the key has none: a key the
/// bass octave's keyboard lacks, or one shifted past the strings' keys. A bass octave out
/// of range reads as chromatic; the shift is clamped to -maxShift .. maxShift.
int stringOf(int key, int shift, int bassOctave) noexcept;

}  // namespace keyLayout
