# The Windows package: one folder with both programs, the DLLs they load (Qt
# with its Windows platform and style plugins, libusb, libFLAC, nettle, the
# MinGW run time) and README-Windows.txt. Included from app/, where Qt's targets are known;
# cpack -G ZIP makes Morvane-<version>-win64.zip of it.

install(FILES
  $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
  DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

find_file(MORVANE_LIBUSB_DLL libusb-1.0.dll PATH_SUFFIXES bin REQUIRED)
install(FILES ${MORVANE_LIBUSB_DLL} DESTINATION .)
find_file(MORVANE_FLAC_DLL libFLAC.dll PATH_SUFFIXES bin REQUIRED)
install(FILES ${MORVANE_FLAC_DLL} DESTINATION .)
find_file(MORVANE_NETTLE_DLL libnettle-8.dll PATH_SUFFIXES bin REQUIRED)
install(FILES ${MORVANE_NETTLE_DLL} DESTINATION .)

include(${CMAKE_CURRENT_LIST_DIR}/MingwRuntime.cmake)
morvane_mingw_runtime_dlls(mingw_runtime_dlls REQUIRED)
install(FILES ${mingw_runtime_dlls} DESTINATION .)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/../app/windows/README-Windows.txt
  ${CMAKE_CURRENT_LIST_DIR}/../LICENSE DESTINATION .)

# Without their debugging sections the libraries are a fraction of the size.
install(CODE "
  file(GLOB_RECURSE binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\"
                             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\")
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${binary}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"could not strip \${binary}\")
    endif()
  endforeach()
")
