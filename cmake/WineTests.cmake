# Windows tests of a cross build run under Wine: ctest starts each test through
# the wrapper made here (CMAKE_CROSSCOMPILING_EMULATOR), which finds the DLLs
# of Qt, libusb, libFLAC and the MinGW run time where this build found them.
find_program(MORVANE_WINE64 NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT MORVANE_WINE64)
  message(STATUS "Wine not found: the Windows tests are built but cannot be run by ctest")
  return()
endif()

# Where a DLL the cross compiler ships lives, as a Wine path.
function(morvane_wine_dir out unix_dir)
  string(REPLACE "/" "\\" dir "${unix_dir}")
  set(${out} "Z:${dir}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/MingwRuntime.cmake)
morvane_mingw_runtime_dlls(mingw_runtime_dlls)
set(dll_dirs "")
foreach(dll IN LISTS mingw_runtime_dlls)
  get_filename_component(dir "${dll}" DIRECTORY)
  get_filename_component(dir "${dir}" REALPATH)
  list(APPEND dll_dirs "${dir}")
endforeach()
set(qt_plugin_dir "")
foreach(deps IN LISTS MORVANE_WIN_DEPS)
  list(APPEND dll_dirs ${deps}/bin)
  if(NOT qt_plugin_dir AND IS_DIRECTORY ${deps}/plugins)
    set(qt_plugin_dir ${deps}/plugins)
  endif()
endforeach()
list(REMOVE_DUPLICATES dll_dirs)

set(wine_dirs "")
foreach(dir IN LISTS dll_dirs)
  morvane_wine_dir(wdir "${dir}")
  list(APPEND wine_dirs "${wdir}")
endforeach()
list(JOIN wine_dirs ";" MORVANE_WINE_DLL_PATH)
morvane_wine_dir(MORVANE_WINE_QT_PLUGIN_PATH "${qt_plugin_dir}")
set(MORVANE_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
