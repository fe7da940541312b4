# Hardening, as the platforms' own packages are built.
#
# Debian: the compiler and linker flags dpkg-buildflags gives a package build
# (fortified functions, the strong stack protector, format checks, read-only
# relocations bound at start-up), with all hardening features on unless
# DEB_BUILD_MAINT_OPTIONS says otherwise. The build type still chooses the
# optimisation and the debugging information, and MORVANE_WERROR alone makes
# warnings errors: the flags' -Werror=format-security stays a warning.
# Fortified functions need an optimising build, and do not go with the
# sanitizers; so the default is on for the optimising build types only.
#
# MinGW: what its compiler and linker have of the same (the strong stack
# protector, address space randomisation with high-entropy addresses, and
# data execution prevention).
include_guard(GLOBAL)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  find_program(MORVANE_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
  set(default OFF)
  if(MORVANE_DPKG_BUILDFLAGS_PROGRAM AND NOT MORVANE_SANITIZE
     AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(default ON)
  endif()
  option(MORVANE_DPKG_BUILDFLAGS "Build with the flags dpkg-buildflags gives a Debian package build"
    ${default})
  if(MORVANE_DPKG_BUILDFLAGS)
    if(NOT MORVANE_DPKG_BUILDFLAGS_PROGRAM)
      message(FATAL_ERROR "MORVANE_DPKG_BUILDFLAGS needs dpkg-buildflags (Debian's dpkg-dev)")
    endif()
    set(saved "$ENV{DEB_BUILD_MAINT_OPTIONS}")
    if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
      set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      # From the source folder: the flags map its path to "." in what the
      # compiler writes, so the build's place does not show in the programs.
      execute_process(COMMAND ${MORVANE_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
      list(TRANSFORM flags REPLACE "^-Werror=" "-W")
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
    endforeach()
    set(ENV{DEB_BUILD_MAINT_OPTIONS} "${saved}")
    # The build folder too, wherever it is (the last map that matches wins).
    add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
elseif(MINGW)
  # The flag links too: the compiler then adds the protector's library.
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong
    LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
endif()
