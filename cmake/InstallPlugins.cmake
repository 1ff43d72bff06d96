# Copies the built plug-in bundles into the current user's plug-in folders, replacing
# any older copy whole (a stale file left inside a bundle could confuse a host).
#   cmake -DLV2_BUNDLE=<dir>.lv2 -DVST3_BUNDLE=<dir>.vst3 -P InstallPlugins.cmake
# The folders are $ENV{LV2_DIR} and $ENV{VST3_DIR} when set, else ~/.lv2 and ~/.vst3,
# where LV2 and VST3 hosts on Linux look by default.
foreach(var LV2_BUNDLE VST3_BUNDLE)
  if(NOT ${var} OR NOT IS_DIRECTORY "${${var}}")
    message(FATAL_ERROR "No plug-in bundle at '${${var}}': build the plug-ins first.")
  endif()
endforeach()

if(DEFINED ENV{LV2_DIR} AND NOT "$ENV{LV2_DIR}" STREQUAL "")
  set(lv2_dir "$ENV{LV2_DIR}")
else()
  set(lv2_dir "$ENV{HOME}/.lv2")
endif()
if(DEFINED ENV{VST3_DIR} AND NOT "$ENV{VST3_DIR}" STREQUAL "")
  set(vst3_dir "$ENV{VST3_DIR}")
else()
  set(vst3_dir "$ENV{HOME}/.vst3")
endif()

foreach(pair "${LV2_BUNDLE}|${lv2_dir}" "${VST3_BUNDLE}|${vst3_dir}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 bundle)
  list(GET pair 1 folder)
  get_filename_component(bundle "${bundle}" REALPATH)
  get_filename_component(name "${bundle}" NAME)
  file(MAKE_DIRECTORY "${folder}")
  file(REMOVE_RECURSE "${folder}/${name}")
  file(COPY "${bundle}" DESTINATION "${folder}")
  message(STATUS "Installed ${folder}/${name}")
endforeach()
