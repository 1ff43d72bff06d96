// The thirty built-in pieces: fifteen in two voices and fifteen in three, one in
// each of the fifteen keys of the set, with their metre, character and tempo range.
#pragma once

#include "Composer.h"

#include <vector>

namespace compose {

std::vector<CatalogueEntry> catalogue();

} // namespace compose
