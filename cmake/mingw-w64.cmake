# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# The POSIX thread model compilers are used: GCC's win32 model has no
# std::thread, which the streaming worker needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

# Headers and libraries come from the target's tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MORVANE_WIN_DEPS: the folders scripts/windows-deps built the dependencies
# into, a list: Qt, libusb and GoogleTest in one, libFLAC in another, nettle
# in a third.
# Packages and pkg-config files are looked up there too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVANE_WIN_DEPS)
if(MORVANE_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MORVANE_WIN_DEPS})
  list(TRANSFORM MORVANE_WIN_DEPS APPEND /lib/pkgconfig OUTPUT_VARIABLE pkgconfig_dirs)
  list(JOIN pkgconfig_dirs ":" pkgconfig_dirs)
  set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_dirs}")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
