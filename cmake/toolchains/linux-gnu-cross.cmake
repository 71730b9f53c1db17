# SPDX-License-Identifier: Apache-2.0 OR MIT
# Shared part of the cross toolchain files beside this one: Debian's
# cross compilers (g++-<triple>), the target's C library from the cross
# packages (/usr/<triple>), the target's test libraries (GoogleTest,
# GoogleMock, OpenSSL) unpacked into TAMOK_CROSS_SYSROOT, and qemu-user to
# run what was built, so that ctest runs every test through the emulator.
#
# The including file sets TAMOK_CROSS_TRIPLE (the compiler prefix),
# TAMOK_CROSS_MULTIARCH (Debian's folder name for the target's libraries and
# headers: i386-linux-gnu for i686, else the triple), TAMOK_CROSS_PROCESSOR (CMAKE_SYSTEM_PROCESSOR) and TAMOK_CROSS_QEMU (the
# qemu-user program name). TAMOK_CROSS_SYSROOT (a -D or the environment
# variable of that name; ./dev.sh cross fills it) holds the extracted target
# packages; without it only the C library's folder is searched.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TAMOK_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${TAMOK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TAMOK_CROSS_TRIPLE}-g++)

if(NOT DEFINED TAMOK_CROSS_SYSROOT AND DEFINED ENV{TAMOK_CROSS_SYSROOT})
  set(TAMOK_CROSS_SYSROOT "$ENV{TAMOK_CROSS_SYSROOT}")
endif()
# try_compile projects read this file again: hand them the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMOK_CROSS_SYSROOT)

set(_tamok_libc_root /usr/${TAMOK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${_tamok_libc_root} ${TAMOK_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian puts a library's per-architecture headers (OpenSSL's opensslconf.h)
# under include/<multiarch>, which the cross compiler does not search itself.
if(TAMOK_CROSS_SYSROOT)
  foreach(lang C CXX)
    set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES "${TAMOK_CROSS_SYSROOT}/usr/include/${TAMOK_CROSS_MULTIARCH}")
  endforeach()
endif()

# pkg-config (FindOpenSSL asks it first) must describe the target, not the host.
if(TAMOK_CROSS_SYSROOT)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${TAMOK_CROSS_SYSROOT}")
  set(ENV{PKG_CONFIG_LIBDIR}
      "${TAMOK_CROSS_SYSROOT}/usr/lib/${TAMOK_CROSS_MULTIARCH}/pkgconfig:${TAMOK_CROSS_SYSROOT}/usr/share/pkgconfig")
endif()

# Debian's qemu-user names the emulators qemu-<arch>, qemu-user-static
# qemu-<arch>-static. -L makes the target's dynamic loader the one of the
# cross packages, and LD_LIBRARY_PATH=/lib (the cross C library under -L)
# makes its C library the one of the same build: without it the loader
# follows the host's /etc/ld.so.cache, which on an x86-64 host with 32-bit
# libraries (libc6-i386, which clang's runtime package pulls in) names the
# host's /lib32/libc.so.6, and an i386 program whose loader and C library
# come from different glibc builds hangs at its first fork or thread. The
# extracted libraries (libssl3) are found through the run path CMake writes
# into every test binary.
find_program(TAMOK_CROSS_EMULATOR NAMES ${TAMOK_CROSS_QEMU} ${TAMOK_CROSS_QEMU}-static)
if(NOT TAMOK_CROSS_EMULATOR)
  message(FATAL_ERROR "${TAMOK_CROSS_QEMU} not found: install Debian's qemu-user (./dev.sh cross installs it)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAMOK_CROSS_EMULATOR} -L ${_tamok_libc_root} -E LD_LIBRARY_PATH=/lib)
