# SPDX-License-Identifier: Apache-2.0 OR MIT
# Compiler settings shared by every target of the project.

set(TAMOK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(TAMOK_WERROR)
  list(APPEND TAMOK_WARNINGS -Werror)
endif()

# Source paths in messages and assertion reports are relative to the project root.
set(TAMOK_PREFIX_MAP "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")

# Code generation the constant-time code relies on. The reductions, the
# samplers and the packers choose between values by masks or selects, never by
# branches on secret data. clang's x86 back end turns selects (cmov) inside
# loops back into branches where it predicts them to be cheaper: at -O1 to -O3
# that put branches on secret coefficients into the final reductions and the
# CRT of the ring products (found by tests/ct/matrix.sh). The pass is switched
# off for every target; gcc has no such conversion.
set(TAMOK_CODEGEN)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  foreach(lang C CXX)
    list(APPEND TAMOK_CODEGEN "$<$<COMPILE_LANG_AND_ID:${lang},Clang>:SHELL:-mllvm -x86-cmov-converter=false>")
  endforeach()
endif()

# Warnings, root-relative paths, code generation and the include roots for our own code.
function(tamok_target_setup target)
  target_compile_options(${target} PRIVATE ${TAMOK_WARNINGS} ${TAMOK_PREFIX_MAP} ${TAMOK_CODEGEN})
  # 64-bit file offsets and inode numbers on 32-bit hosts too: there stat()
  # and readdir() fail with EOVERFLOW on a file system with large inode
  # numbers, and the tool compares files by inode. No-op on 64-bit hosts.
  target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()

# Library objects: only the names declared TAMOK_SIGN_API (<tamok/export.h>)
# are visible outside a shared library. The static libraries are built from
# the same objects, so both kinds run exactly the same code. On Windows the
# objects carry the DLL's export marks (TAMOK_SIGN_BUILDING) and whoever links
# a static library declares the names without import marks (TAMOK_SIGN_STATIC).
function(tamok_library_setup target)
  tamok_target_setup(${target})
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${target} PRIVATE TAMOK_SIGN_BUILDING INTERFACE TAMOK_SIGN_STATIC)
endfunction()

# Immediate binding and read-only relocations (-z now, -z relro) for the
# shared libraries and the tool. Bound lazily, the first call of each
# imported function goes through the dynamic linker's trampoline, which
# saves the vector registers on the stack, where they outlive the call: after
# a call that handled secrets, those registers may still hold them. Bound at
# load time, no call passes through the trampoline. Only linkers that take
# the options (ELF) get them.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,now" TAMOK_LINKER_HAS_Z_NOW)
check_linker_flag(CXX "LINKER:-z,relro" TAMOK_LINKER_HAS_Z_RELRO)
set(TAMOK_BIND_NOW_LINK_OPTIONS)
if(TAMOK_LINKER_HAS_Z_NOW AND TAMOK_LINKER_HAS_Z_RELRO)
  set(TAMOK_BIND_NOW_LINK_OPTIONS LINKER:-z,relro LINKER:-z,now)
endif()
function(tamok_bind_now target)
  target_link_options(${target} PRIVATE ${TAMOK_BIND_NOW_LINK_OPTIONS})
endfunction()

# The OpenSSL 3 provider module (provider/, tamok.so), on by default in a
# top-level native build; it needs OpenSSL 3's headers and libcrypto
# (libssl-dev), looked for in cmake/TamokDependencies.cmake: without them it
# is skipped (an error under TAMOK_REQUIRE_TEST_DEPS).
set(_tamok_provider_default ${PROJECT_IS_TOP_LEVEL})
if(CMAKE_CROSSCOMPILING)
  set(_tamok_provider_default OFF)
endif()
option(TAMOK_BUILD_PROVIDER "Build the OpenSSL 3 provider module tamok.so (needs OpenSSL 3)" ${_tamok_provider_default})
set(TAMOK_PROVIDER_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/ossl-modules"
    CACHE STRING "Where tamok.so is installed: OpenSSL's modules folder (openssl version -m)")
# The provisional OIDs of provider/oids.h, one per set, unless given here as
# dotted numbers (to read files written under other OIDs).
foreach(_s IN ITEMS A B C)
  set(TAMOK_PROVIDER_OID_${_s} "" CACHE STRING "OID of tamok-sign-${_s} in the provider (empty: provider/oids.h's)")
  if(TAMOK_PROVIDER_OID_${_s} AND NOT TAMOK_PROVIDER_OID_${_s} MATCHES "^[0-2](\\.(0|[1-9][0-9]*))+$")
    message(FATAL_ERROR "TAMOK_PROVIDER_OID_${_s} must be a dotted OID (digits and dots), got ${TAMOK_PROVIDER_OID_${_s}}")
  endif()
endforeach()
