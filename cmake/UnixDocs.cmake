# The documents of a Unix install: the manual pages and the package's
# changelog, written with the version and the date of the sources
# (cmake/SourceDate.cmake) and installed compressed, as Debian's policy wants.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)

find_program(MORVANE_GZIP gzip REQUIRED)

# morvane_gzip(TARGET FILE): FILE.gz beside FILE, made by TARGET, which is
# built by default. gzip -9n: the best compression, with neither the file's
# name nor its time in the header, so the same FILE gives the same bytes.
function(morvane_gzip target file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${MORVANE_GZIP} -9nkf ${file}
    DEPENDS ${file}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()

# morvane_man_page(NAME): the page of section 1 NAME.1.in of this folder, with
# @PROJECT_VERSION@ and @MORVANE_SOURCE_DATE@ filled in, as NAME.1 in the build
# folder (for `man ./NAME.1` there) and installed as NAME.1.gz.
function(morvane_man_page name)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  configure_file(${name}.1.in ${page} @ONLY)
  morvane_gzip(${name}_man_page ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
