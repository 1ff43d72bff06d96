#pragma once
// The period typefaces built into the program: font files copied from the system's
// font packages at build time (ui/Fonts.cmake), listed under the family and style
// names that the editor asks for ("Palatino Linotype", "Garamond"; "Regular",
// "Italic", "Bold", "Bold Italic").

#include <cstddef>

namespace velmora {

struct EmbeddedFace {
    const char* family;
    const char* style;
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedFace embeddedFaces[];
extern const std::size_t embeddedFaceCount;

}  // namespace velmora
