# Installation like any other instrument: `cmake --install build` (prefix /usr/local by
# default) and a Debian package, `cpack -G DEB` run in the build folder (prefix /usr):
#
#   bin/dulvane-single, bin/dulvane-render           the application and the render tool
#   lib/lv2/DulvaneSingle.lv2/                       the LV2 bundle
#   lib/vst3/DulvaneSingle.vst3/                     the VST3 bundle
#   share/applications/dulvane-single.desktop        the desktop entry
#   share/icons/hicolor/NxN/apps/dulvane-single.png  the icon: the case's rose
#   share/man/man1/dulvane-{single,render}.1.gz      the manual pages
#   share/doc/dulvane-single/{copyright,changelog.gz}
#
# The package's dependencies are computed from the programs' and plug-ins' libraries by
# dpkg-shlibdeps; binaries are stripped. tools/checks/check-package.sh builds the package,
# checks it with lintian and installs it into a clean Debian 12 root.

find_program(GZIP_PROGRAM gzip REQUIRED)
set(DULVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DULVANE_STAGED_DIR ${CMAKE_BINARY_DIR}/packaging)

# Manual pages and the change log, compressed as Debian keeps them (no name or time
# stamp in the gzip header, so the package is reproducible).
set(DULVANE_COMPRESSED)
foreach(source dulvane-single.1 dulvane-render.1 changelog)
  set(target ${DULVANE_STAGED_DIR}/${source}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DULVANE_STAGED_DIR}
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${DULVANE_PACKAGING_DIR}/${source} > ${target}
    DEPENDS ${DULVANE_PACKAGING_DIR}/${source}
    VERBATIM)
  list(APPEND DULVANE_COMPRESSED ${target})
endforeach()
add_custom_target(dulvane_package_files ALL DEPENDS ${DULVANE_COMPRESSED})

set(DULVANE_DOC_DIR share/doc/dulvane-single)
set(DULVANE_READ_ONLY OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(PROGRAMS $<TARGET_FILE:DulvaneSingle_Standalone> DESTINATION bin RENAME dulvane-single)
install(TARGETS dulvane-render RUNTIME DESTINATION bin)
install(DIRECTORY $<TARGET_FILE_DIR:DulvaneSingle_LV2>/ DESTINATION lib/lv2/DulvaneSingle.lv2
        FILE_PERMISSIONS ${DULVANE_READ_ONLY})
install(DIRECTORY $<TARGET_FILE_DIR:DulvaneSingle_VST3>/../../ DESTINATION lib/vst3/DulvaneSingle.vst3
        FILE_PERMISSIONS ${DULVANE_READ_ONLY})
install(FILES ${DULVANE_PACKAGING_DIR}/dulvane-single.desktop DESTINATION share/applications)
install(DIRECTORY ${DULVANE_ICON_DIR} DESTINATION share/icons FILE_PERMISSIONS ${DULVANE_READ_ONLY})
install(FILES ${DULVANE_STAGED_DIR}/dulvane-single.1.gz ${DULVANE_STAGED_DIR}/dulvane-render.1.gz
        DESTINATION share/man/man1)
install(FILES ${DULVANE_PACKAGING_DIR}/copyright ${DULVANE_STAGED_DIR}/changelog.gz DESTINATION ${DULVANE_DOC_DIR})

# The application is installed under its command's name and the plug-ins as whole
# bundles, so `--strip` (which the package uses) reaches them here; the compilers'
# version notes go too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE plugins \"\${root}/lib/lv2/DulvaneSingle.lv2/*.so\" \"\${root}/lib/vst3/DulvaneSingle.vst3/*.so\")
    foreach(program dulvane-single dulvane-render)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"\${root}/bin/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    foreach(plugin IN LISTS plugins)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                      \"\${plugin}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dulvane-single)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dulvane")
set(CPACK_PACKAGE_CONTACT "Dulvane developers <dulvane@dulvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "physically modelled single-manual harpsichord")
set(CPACK_PACKAGE_DESCRIPTION "\
Dulvane single plays a single-manual harpsichord from MIDI in real time.
Nothing is sampled: every string is designed from an instrument file (scale,
gauges, wires, plectrum voicing, soundboard and case woods), analysed
physically and played as a bank of damped resonators over a modal soundboard,
with historical tunings, an ambient reverb, a convolution room and a MIDI file
player.
.
The package holds the application (ALSA or JACK, with a JACK MIDI input), the
offline render tool, and the instrument as LV2 and VST3 plug-ins.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees the libraries the binaries link; the framework opens the X11
# libraries of the application's window with dlopen, where it cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2, lilv-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
