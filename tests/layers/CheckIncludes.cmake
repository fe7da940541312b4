cmake_minimum_required(VERSION 3.20)

# Checks that each folder's files include only from the folders it stands on:
#   cmake -DROOT=<source folder> -P CheckIncludes.cmake
# Every `#include "x/..."` of a header, source or resource file under ROOT
# whose x is one of the folders below is checked against the folder the file
# is in. Each violation is printed as `file:line: a/ includes b/...`, and the
# script fails when there is one. The layer libraries' link check only sees
# what a folder calls; this sees headers too, so a constant or an inline
# function of a folder above is caught as well.

# The core, bottom up (docs/architecture.md, The layers): base/ at the very bottom, which every
# folder may use; texts/, wave/ and device/ above it, side by side; then
# stream/, then player/.
set(uses_base)
set(uses_texts base)
set(uses_wave base texts)
set(uses_device base texts)
set(uses_stream base texts wave device)
set(uses_player base texts wave device stream)
set(core base texts wave device stream player)
# Above the core: the fixtures, then the doubles (which stand in for parts of
# the core and for morvane-play's boards and file layer), then the front
# ends, then the tests and the benchmarks.
set(uses_fixtures ${core})
set(uses_doubles ${core} fixtures cli)
set(uses_app ${core} fixtures doubles)
set(uses_cli ${core})
set(uses_tests ${core} fixtures doubles app cli)
set(uses_bench ${core} fixtures doubles)
set(folders ${core} fixtures doubles app cli tests bench)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P CheckIncludes.cmake")
endif()

set(violations 0)
set(checked 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE ${ROOT}
    ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.in ${ROOT}/${folder}/*.rc)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(([a-z]+)/[^\"]*)\"")
        continue()
      endif()
      set(path ${CMAKE_MATCH_1})
      set(top ${CMAKE_MATCH_2})
      if(top STREQUAL folder OR NOT top IN_LIST folders)
        continue()
      endif()
      set(allowed FALSE)
      foreach(use IN LISTS uses_${folder})
        string(FIND "${path}" "${use}/" at)
        if(at EQUAL 0)
          set(allowed TRUE)
          break()
        endif()
      endforeach()
      if(NOT allowed)
        message("${file}:${number}: ${folder}/ includes ${path}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) from a folder above or beside")
endif()
message("includes of ${checked} files follow the folder order")
