# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` installs, for /usr. Its Depends come from the shared
# libraries the programs are linked with (dpkg-shlibdeps, from dpkg-dev).
# Included at the end of the top CMakeLists.txt, so the install rules here run
# after the programs' own.
include(${CMAKE_CURRENT_LIST_DIR}/UnixDocs.cmake)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME morvane)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVANE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
if(MORVANE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MORVANE_HOMEPAGE}")
endif()
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; cpack puts it in front of
# this, the extended description, whose lines must fit 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Morvane checks a 24-bit stereo PCM WAVE file, tells the board its sample\n\
rate and streams the file's sample data to the board's bulk endpoint. The\n\
package holds the window (morvane), the terminal player (morvane-play) and the\n\
udev rule that lets the logged-in user open the board.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/morvane)
set(package_dir ${PROJECT_BINARY_DIR}/debian)

# The licence in Debian's machine-readable copyright format; the text of
# LICENSE, whose "Copyright (c)" line names the holders.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line followed by the licence")
endif()
set(holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
# Where the sources are published, when that is set; the field is optional.
set(source_field "")
if(MORVANE_HOMEPAGE)
  set(source_field "Source: ${MORVANE_HOMEPAGE}\n")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${package_dir}/copyright @ONLY)
install(FILES ${package_dir}/copyright DESTINATION ${doc_dir})

# A native package's changelog: the release of project(VERSION), dated with
# the sources.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${package_dir}/changelog @ONLY)
morvane_gzip(morvane_debian_changelog ${package_dir}/changelog)
install(FILES ${package_dir}/changelog.gz DESTINATION ${doc_dir})

# Stripping, as the package build does, also drops the compiler's version
# notes, which no program needs.
set(programs "")
foreach(target morvane morvane-play)
  if(TARGET ${target})
    list(APPEND programs "$<TARGET_FILE_NAME:${target}>")
  endif()
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${programs})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")
