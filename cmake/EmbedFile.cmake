# dulvane_embed_file(TARGET <lib> FILE <path> SYMBOL <name> NAMESPACE <ns>)
# Generates a source that holds the file's bytes as `const unsigned char <ns>::<name>[]`
# and `const std::size_t <ns>::<name>Size`, and adds it to the target. The bytes are
# regenerated whenever the file changes.
set(DULVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFileScript.cmake)

function(dulvane_embed_file)
  cmake_parse_arguments(EMB "" "TARGET;FILE;SYMBOL;NAMESPACE" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${EMB_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${EMB_FILE} -DOUT=${out} -DSYMBOL=${EMB_SYMBOL}
            -DNAMESPACE=${EMB_NAMESPACE} -P ${DULVANE_EMBED_SCRIPT}
    DEPENDS ${EMB_FILE} ${DULVANE_EMBED_SCRIPT}
    COMMENT "Embedding ${EMB_SYMBOL}"
    VERBATIM)
  target_sources(${EMB_TARGET} PRIVATE ${out})
endfunction()
