# The Windows package: one folder with both programs, the DLLs they load (Qt
# with its Windows platform and style plugins, libusb, the MinGW run time)
# and README-Windows.txt. Included from app/, where Qt's targets are known;
# cpack -G ZIP makes Morvane-<version>-win64.zip of it.

install(FILES
  $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
  DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

find_file(MORVANE_LIBUSB_DLL libusb-1.0.dll PATH_SUFFIXES bin REQUIRED)
install(FILES ${MORVANE_LIBUSB_DLL} DESTINATION .)

foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" AND EXISTS /usr/${MINGW_PREFIX}/lib/${dll})
    set(path /usr/${MINGW_PREFIX}/lib/${dll})
  endif()
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "The MinGW run-time library ${dll} was not found")
  endif()
  install(FILES ${path} DESTINATION .)
endforeach()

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
