# Warnings for the project's own targets (not for JUCE's module sources).
add_library(dulvane_warnings INTERFACE)
target_compile_options(dulvane_warnings INTERFACE -Wall -Wextra -Wnon-virtual-dtor
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
