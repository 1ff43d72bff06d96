#pragma once
// The library of historical instruments: instrument files designed from the measurements
// of surviving instruments (resources/instruments/), embedded at build time. Each is
// known by the "name" its file gives, which is also what a saved state keeps, so that a
// project finds its instrument again on any installation.

#include <string>
#include <string_view>
#include <vector>

namespace cbx {

struct LibraryInstrument {
    std::string name;       // the file's "name"
    std::string_view text;  // the file's text (UTF-8 JSON), embedded for the program's life
};

/// Every library instrument, in the order of their file names. Built on first use; safe
/// to call from any thread.
const std::vector<LibraryInstrument>& instrumentLibrary();

/// The library instrument of that exact name, or nullptr.
const LibraryInstrument* findLibraryInstrument(std::string_view name);

}  // namespace cbx
