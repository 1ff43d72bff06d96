# dulvane_embed_library(TARGET <lib> FILES <path>...)
# Embeds each file with dulvane_embed_file (as cbx::embedded::libraryFileN) and generates
# the index cbx::embedded::libraryFiles[] / libraryFileCount over them, in the given order.
function(dulvane_embed_library)
  cmake_parse_arguments(LIB "" "TARGET" "FILES" ${ARGN})
  set(externs "")
  set(entries "")
  set(index 0)
  foreach(file IN LISTS LIB_FILES)
    dulvane_embed_file(TARGET ${LIB_TARGET} FILE "${file}" SYMBOL libraryFile${index} NAMESPACE cbx::embedded)
    string(APPEND externs "extern const unsigned char libraryFile${index}[];\nextern const std::size_t libraryFile${index}Size;\n")
    string(APPEND entries "    {libraryFile${index}, libraryFile${index}Size},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(index EQUAL 0)
    set(entries "    {nullptr, 0},\n")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/libraryIndex.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated: the index of the embedded library instruments; do not edit.
#include <cstddef>
namespace cbx::embedded {
struct LibraryFile {
    const unsigned char* bytes;
    std::size_t size;
};
${externs}extern const LibraryFile libraryFiles[];
extern const std::size_t libraryFileCount;
const LibraryFile libraryFiles[] = {
${entries}};
const std::size_t libraryFileCount = ${index};
}
" @ONLY)
  target_sources(${LIB_TARGET} PRIVATE ${out})
endfunction()
