#pragma once
// The temperaments of the temperament choice, in choice order. A regular temperament is
// a chain of twelve fifths of one size, built on the tuning centre and running from three
// fifths below it to eight above (the wolf between G# and Eb on C). An irregular one is a
// table of its twelve degrees in cents above its own tonic, as the treatise that defines
// it gives them. Either way it moves to any tonic, and A keeps the pitch standard: the
// tuning table measures every deviation relative to A.
//
// The last choice is not a temperament: it plays the tuning file the player loaded (equal
// temperament until there is one).

#include <array>

namespace temperaments {

struct Temperament {
    const char* name;                  // the choice text
    double fifthCents;                 // regular: the size of every fifth; 0 for a table
    const std::array<double, 12>* degreeCents;  // irregular: cents of degree 0 .. 11 above the tonic
};

/// The built-in temperaments, indices 0 .. count - 1 of the choice.
const std::array<Temperament, 15>& all() noexcept;

inline constexpr int count = 15;

/// The choice after the temperaments: play the loaded tuning file.
inline constexpr int tuningFileIndex = count;
inline constexpr const char* tuningFileName = "Tuning file...";

/// The temperament of a choice index; nullptr for the tuning file's index and for any
/// index outside the list.
const Temperament* find(int index) noexcept;

}  // namespace temperaments
