# SPDX-License-Identifier: Apache-2.0 OR MIT
# Cross build for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix: the posix thread model, which std::thread and
# std::mutex need), run under wine64.
#   cmake -B build/cross-mingw64 --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake ...
# ./dev.sh cross mingw64 does that, GoogleTest built for the target included.
#
# TAMOK_CROSS_SYSROOT (a -D or the environment variable of that name) holds
# what was built for the target (GoogleTest); the MinGW-w64 headers and
# libraries are in /usr/x86_64-w64-mingw32.
#
# Under wine a program finds its DLLs in its own folder and on WINEPATH: the
# emulator line names the build tree's top folder (where the project's DLLs
# are written) and the compiler's runtime folders (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll). The wine prefix lives in the
# build tree (TAMOK_WINEPREFIX, made at the first run), and wine's own
# diagnostics are off, so that a test sees only the program's output.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMOK_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMOK_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMOK_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMOK_CROSS_TRIPLE}-windres)

if(NOT DEFINED TAMOK_CROSS_SYSROOT AND DEFINED ENV{TAMOK_CROSS_SYSROOT})
  set(TAMOK_CROSS_SYSROOT "$ENV{TAMOK_CROSS_SYSROOT}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMOK_CROSS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${TAMOK_CROSS_TRIPLE} ${TAMOK_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No pkg-config file of the host describes a Windows library.
if(TAMOK_CROSS_SYSROOT)
  set(ENV{PKG_CONFIG_LIBDIR} "${TAMOK_CROSS_SYSROOT}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "")
endif()

# Without wine64 the libraries and programs build all the same; only the
# tests cannot run.
find_program(TAMOK_CROSS_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT TAMOK_CROSS_WINE)
  message(STATUS "wine64 not found: the tests cannot run (./dev.sh cross mingw64 installs it)")
  return()
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _tamok_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_tamok_gcc_runtime "${_tamok_libstdcxx}" DIRECTORY)
if(NOT DEFINED TAMOK_WINEPREFIX)
  set(TAMOK_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMOK_WINEPREFIX)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${TAMOK_CROSS_WINE} ${TAMOK_WINEPREFIX}
    ${CMAKE_BINARY_DIR} ${_tamok_gcc_runtime} /usr/${TAMOK_CROSS_TRIPLE}/lib --)
