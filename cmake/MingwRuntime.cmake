# The MinGW run-time DLLs every program of the Windows build loads: the C++
# library, GCC's own, the POSIX threads of the posix compilers and the stack
# protector's (cmake/Hardening.cmake). The package ships them; Wine finds them
# for the tests in the folders they come from.
include_guard(GLOBAL)

# morvane_mingw_runtime_dlls(OUT [REQUIRED]): their full paths, as the cross
# compiler finds them. One it has not is left out, or with REQUIRED fails.
function(morvane_mingw_runtime_dlls out)
  cmake_parse_arguments(M "REQUIRED" "" "" ${ARGN})
  set(paths "")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libssp-0.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The compiler prints the bare name of a file it does not find; Debian
    # keeps the threads DLL in the target's own library folder.
    if(NOT IS_ABSOLUTE "${path}" AND EXISTS /usr/${MINGW_PREFIX}/lib/${dll})
      set(path /usr/${MINGW_PREFIX}/lib/${dll})
    endif()
    if(IS_ABSOLUTE "${path}")
      list(APPEND paths "${path}")
    elseif(M_REQUIRED)
      message(FATAL_ERROR "The MinGW run-time library ${dll} was not found")
    endif()
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()
