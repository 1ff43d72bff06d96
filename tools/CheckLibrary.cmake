# Writes the library of historical instruments afresh and checks that the files in
# resources/instruments/ are exactly what tools/make-library.py writes (run by ctest as
# library_files_up_to_date).
# Arguments: -DPYTHON=<python3> -DGENERATOR=<tools/make-library.py> -DOUT=<scratch dir>
#            -DINSTRUMENTS=<source>/resources/instruments
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make-library.py failed (${result})")
endif()
file(GLOB written RELATIVE ${OUT} ${OUT}/*.json)
file(GLOB committed RELATIVE ${INSTRUMENTS} ${INSTRUMENTS}/*.json)
if(NOT written STREQUAL committed)
  message(FATAL_ERROR "the generator writes ${written}, resources/instruments holds ${committed}")
endif()
foreach(name IN LISTS written)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${INSTRUMENTS}/${name} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "resources/instruments/${name} is not what tools/make-library.py writes: regenerate with python3 tools/make-library.py")
  endif()
endforeach()
