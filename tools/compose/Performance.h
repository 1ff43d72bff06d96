// Turning a composed score into a standard MIDI file, as a harpsichordist would
// play it: each voice on its own track and channel, notes slightly detached (a
// sixteenth loses a little of its length, longer notes a little more, the final
// chord is held to the end), downbeats a touch firmer, a key that two voices
// share held down once for both (one string per key: no voice damps another's),
// and a ritardando into the final cadence.
//
// Tracks: with two voices, a conductor track (title, time and key signature, the
// tempo map) and one track per voice; with three voices, one track per voice, the
// first of which also carries the conductor events.
#pragma once

#include "Composer.h"

#include <cstdint>
#include <vector>

namespace compose {

std::vector<std::uint8_t> performToMidi(const CatalogueEntry& entry, const Composition& comp);

} // namespace compose
