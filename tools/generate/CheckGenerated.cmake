# Runs a generator into a scratch directory and checks that the committed files are
# exactly what it writes: the same names and the same bytes (the built-in pieces and the
# library of historical instruments are committed generator output).
# Arguments: -DPROGRAM=<generator> [-DSCRIPT=<its script>] -DOUT=<scratch dir>
#            -DCOMMITTED=<directory of the committed files> -DPATTERN=<glob, e.g. *.mid>
#            -DHOW=<the command that regenerates them, for the message>
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PROGRAM} ${SCRIPT} ${OUT} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed (${result}): ${PROGRAM} ${SCRIPT}")
endif()
file(GLOB written RELATIVE ${OUT} ${OUT}/${PATTERN})
file(GLOB committed RELATIVE ${COMMITTED} ${COMMITTED}/${PATTERN})
if(NOT written)
  message(FATAL_ERROR "the generator wrote no ${PATTERN} files")
endif()
if(NOT written STREQUAL committed)
  message(FATAL_ERROR "the generator writes ${written}; ${COMMITTED} holds ${committed}")
endif()
foreach(name IN LISTS written)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${COMMITTED}/${name} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED}/${name} is not what the generator writes: regenerate with ${HOW}")
  endif()
endforeach()
