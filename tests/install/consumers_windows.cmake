# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DTOOLCHAIN=... -DC_COMPILER=...
#       -DOBJDUMP=... -DPKG_CONFIG=... -DEMULATOR=<a|b|...> -DWINEPREFIX=... -DSHARED=ON|OFF
#       -DGENERATOR=... -P consumers_windows.cmake
#
# The Windows build's consumers: installs the build into a scratch prefix,
# builds C consumers through pkg-config (static and shared) and C++ and C
# consumers through find_package with the build's own compiler, and runs
# them through the emulator (wine). A shared program finds the DLLs in the
# prefix's bin folder, which is put on the emulator's DLL path as a user
# puts it on PATH; each shared program must load a libtamok DLL, each static
# one none.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# The emulator's line ends with "--" (cmake/toolchains/wine-run.sh): the
# prefix's DLL folder goes before it.
string(REPLACE "|" ";" emulator "${EMULATOR}")
list(POP_BACK emulator)
list(APPEND emulator "${prefix}/bin" --)

# expect_run(<exe> <regex> [args...]): runs the program under the emulator.
function(expect_run exe regex)
  execute_process(COMMAND ${emulator} "${exe}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${regex}")
    message(FATAL_ERROR "${exe} ${ARGN} exited with ${rc} and printed:\n${out}${err}\nexpected to match: ${regex}")
  endif()
endfunction()

# expect_linkage(<exe> SHARED|STATIC): the DLLs the program imports.
function(expect_linkage exe kind)
  run(${OBJDUMP} -p "${exe}")
  if(kind STREQUAL "SHARED" AND NOT run_output MATCHES "DLL Name: libtamok_sign(_[abc](_counting)?)?\\.dll")
    message(FATAL_ERROR "${exe} does not load a tamok DLL")
  elseif(kind STREQUAL "STATIC" AND run_output MATCHES "DLL Name: libtamok")
    message(FATAL_ERROR "${exe} should be linked statically but loads a tamok DLL")
  endif()
endfunction()

set(kinds static)
if(SHARED)
  list(APPEND kinds shared)
endif()

# C through pkg-config.
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
function(c_consumer name source packages regex)
  run(${PKG_CONFIG} --cflags --libs ${packages})
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(exe "${WORK_DIR}/${name}.exe")
  run(${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${C_FLAGS} "${SOURCE_DIR}/c/${source}" -o "${exe}" ${flags})
  if(packages MATCHES "shared")
    expect_linkage("${exe}" SHARED)
  else()
    expect_linkage("${exe}" STATIC)
  endif()
  expect_run("${exe}" "${regex}" ${C_ARGS})
endfunction()

foreach(k IN LISTS kinds)
  set(kind "")
  if(k STREQUAL "shared")
    set(kind "-shared")
  endif()
  c_consumer(plain${kind} consumer.c "tamok-sign-b${kind}" "^pk 2368 sk 4608 sn 5449: signed and verified\n")
  set(C_FLAGS -DWITH_STATS)
  c_consumer(counting${kind} consumer.c "tamok-sign-b-counting${kind}" "^pk 2368 sk 4608 sn 5449: signed and verified\n")
  unset(C_FLAGS)
  c_consumer(two_sets${kind} two_sets.c "tamok-sign-a${kind};tamok-sign-c${kind}"
             "^sets A and C: one generator, signed and verified\n$")
  foreach(name a B c)
    string(TOUPPER "${name}" S)
    set(C_ARGS ${name})
    c_consumer(any_${name}${kind} any.c "tamok-sign${kind}" "^set ${S}: pk [0-9]+ sk [0-9]+ sn [0-9]+: signed and verified\n$")
  endforeach()
  unset(C_ARGS)
endforeach()

# C++ (and C) through find_package, with the build's toolchain; the scratch
# prefix is searched as the target's root.
function(cmake_consumer name dir)
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/${dir}" -B "${WORK_DIR}/${name}" -G "${GENERATOR}"
      --toolchain "${TOOLCHAIN}" -DTAMOK_CROSS_SYSROOT=${prefix} -DTAMOK_WINEPREFIX=${WINEPREFIX} ${ARGN})
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/${name}")
endfunction()

cmake_consumer(cxx cxx)
expect_linkage("${WORK_DIR}/cxx/consumer.exe" STATIC)
expect_run("${WORK_DIR}/cxx/consumer.exe" "set A ok\nset B ok\nset C ok\n")
foreach(kind IN LISTS kinds)
  string(TOUPPER "${kind}" KIND)
  set(on OFF)
  if(kind STREQUAL "shared")
    set(on ON)
  endif()
  cmake_consumer(cxx_layer_${kind} cxx_layer -DTAMOK_SHARED=${on})
  set(exe "${WORK_DIR}/cxx_layer_${kind}/consumer.exe")
  expect_linkage("${exe}" ${KIND})
  foreach(set a b c)
    string(TOUPPER "${set}" S)
    expect_run("${exe}" "^library [0-9.]+: typed ok, set ${S} ok\n$" ${set})
  endforeach()
endforeach()
if(SHARED)
  cmake_consumer(c_cmake c_cmake)
  expect_linkage("${WORK_DIR}/c_cmake/two_sets.exe" SHARED)
  expect_run("${WORK_DIR}/c_cmake/two_sets.exe" "^sets A and C: one generator, signed and verified\n$")
endif()
