# The date of the sources, for everything the build writes a date into (the
# manual pages, the AppStream release, the package's changelog) and for the
# times of the files in the packages: SOURCE_DATE_EPOCH when it is set, else
# the time of the last commit, else the time CMakeLists.txt was last changed
# (a tree unpacked from an archive keeps it). Two builds of the same commit
# then write the same dates, whenever and wherever they run.
#
# Sets MORVANE_SOURCE_DATE_EPOCH (seconds), MORVANE_SOURCE_DATE (YYYY-MM-DD)
# and MORVANE_SOURCE_DATE_RFC2822 ("Mon, 02 Jan 2006 15:04:05 +0000"), in UTC.
include_guard(GLOBAL)

set(MORVANE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT MORVANE_SOURCE_DATE_EPOCH)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE MORVANE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(MORVANE_SOURCE_DATE_EPOCH "")
    else()
      # A new commit, or another one checked out, configures the build again.
      foreach(what HEAD logs/HEAD)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${what}
          WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
          OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${file}")
          set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        endif()
      endforeach()
    endif()
  endif()
endif()
if(NOT MORVANE_SOURCE_DATE_EPOCH)
  file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt MORVANE_SOURCE_DATE_EPOCH "%s" UTC)
endif()
if(NOT MORVANE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a count of seconds: ${MORVANE_SOURCE_DATE_EPOCH}")
endif()

# string(TIMESTAMP) tells the time SOURCE_DATE_EPOCH holds, when it is set.
set(saved "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${MORVANE_SOURCE_DATE_EPOCH})
string(TIMESTAMP MORVANE_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP MORVANE_SOURCE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved}")
unset(saved)
