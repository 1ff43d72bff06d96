#include "instrument/InstrumentLibrary.h"

#include "instrument/Instrument.h"

#include <cstddef>

namespace cbx::embedded {
// The embedded files, generated at build time (cmake/EmbedLibrary.cmake).
struct LibraryFile {
    const unsigned char* bytes;
    std::size_t size;
};
extern const LibraryFile libraryFiles[];
extern const std::size_t libraryFileCount;
}  // namespace cbx::embedded

namespace cbx {

const std::vector<LibraryInstrument>& instrumentLibrary()
{
    static const std::vector<LibraryInstrument> library = [] {
        std::vector<LibraryInstrument> result;
        for (std::size_t i = 0; i < embedded::libraryFileCount; ++i) {
            const auto& file = embedded::libraryFiles[i];
            const std::string_view text(reinterpret_cast<const char*>(file.bytes), file.size);
            // The files are checked by the tests; one that would not read is left out.
            Instrument instrument;
            std::string error;
            if (readInstrument(text, instrument, error))
                result.push_back({instrument.name, text});
        }
        return result;
    }();
    return library;
}

const LibraryInstrument* findLibraryInstrument(std::string_view name)
{
    for (const auto& entry : instrumentLibrary())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

}  // namespace cbx
