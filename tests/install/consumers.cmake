# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DREADME_FILES=... -P consumers.cmake
#
# Installs the build into a scratch prefix and builds consumers against it:
# C++ through find_package (the C-style namespaced functions, and the C++
# layer on the static and the shared libraries), C through pkg-config (one
# set plainly, the README example, two sets by prefix; static and shared),
# and two sets by prefix through find_package and the shared libraries.
# Every shared run checks that the program really loads the shared library;
# every static run that it does not.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")

# expect_output(<program> <regex> [args...])
function(expect_output program regex)
  run("${program}" ${ARGN})
  if(NOT run_output MATCHES "${regex}")
    message(FATAL_ERROR "${program} printed:\n${run_output}\nexpected to match: ${regex}")
  endif()
endfunction()

# expect_linkage(<program> SHARED|STATIC): NEEDED entries of the program.
function(expect_linkage program kind)
  run(${READELF} -d "${program}")
  if(kind STREQUAL "SHARED" AND NOT run_output MATCHES "NEEDED[^\n]*libtamok_sign_[abc](_counting)?\\.so\\.0")
    message(FATAL_ERROR "${program} does not load a shared tamok library:\n${run_output}")
  elseif(kind STREQUAL "STATIC" AND run_output MATCHES "libtamok")
    message(FATAL_ERROR "${program} should be linked statically but loads:\n${run_output}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

function(cmake_consumer name dir)
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/${dir}" -B "${WORK_DIR}/${name}" -G "${GENERATOR}"
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
      ${ARGN})
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/${name}")
endfunction()

# C++ through find_package(TamokSign), all three sets in one program.
cmake_consumer(cxx cxx)
expect_output("${WORK_DIR}/cxx/consumer" "set A ok\nset B ok\nset C ok\n")

# The C++ layer, static and shared.
set(kinds static)
if(SHARED)
  list(APPEND kinds shared)
endif()
foreach(kind IN LISTS kinds)
  string(TOUPPER "${kind}" KIND)
  set(exe "${WORK_DIR}/cxx_layer_${kind}/consumer")
  set(on OFF)
  if(kind STREQUAL "shared")
    set(on ON)
  endif()
  cmake_consumer(cxx_layer_${kind} cxx_layer -DTAMOK_SHARED=${on})
  expect_linkage("${exe}" ${KIND})
  foreach(set a b c)
    string(TOUPPER "${set}" S)
    expect_output("${exe}" "^library [0-9.]+: typed ok, set ${S} ok\n$" ${set})
  endforeach()
endforeach()

# Sets A and C by prefix through find_package, shared.
if(SHARED)
  cmake_consumer(c_cmake c_cmake)
  expect_linkage("${WORK_DIR}/c_cmake/two_sets" SHARED)
  expect_output("${WORK_DIR}/c_cmake/two_sets" "^sets A and C: one generator, signed and verified\n$")
endif()

# C through pkg-config.
set(ENV{PKG_CONFIG_PATH} "")
file(GLOB pc_dirs "${prefix}/lib*/pkgconfig" "${prefix}/lib/*/pkgconfig")
string(REPLACE ";" ":" pc_path "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_path}")

# c_consumer(<name> <source> <packages> <expected output> [compiler flags...])
function(c_consumer name source packages regex)
  run(${PKG_CONFIG} --cflags --libs ${packages})
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(exe "${WORK_DIR}/${name}")
  # The shared runs find the libraries through the run path.
  run(${PKG_CONFIG} --variable=libdir tamok-sign-common)
  string(STRIP "${run_output}" libdir)
  run(${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${ARGN} "${SOURCE_DIR}/c/${source}" -o "${exe}" ${flags}
      "-Wl,-rpath,${libdir}")
  if(packages MATCHES "shared")
    expect_linkage("${exe}" SHARED)
  else()
    expect_linkage("${exe}" STATIC)
  endif()
  expect_output("${exe}" "${regex}")
endfunction()

foreach(k IN LISTS kinds)
  set(kind "")
  if(k STREQUAL "shared")
    set(kind "-shared")
  endif()
  c_consumer(plain${kind} consumer.c "tamok-sign-b${kind}" "^pk 2368 sk 4608 sn 5449: signed and verified\n")
  c_consumer(counting${kind} consumer.c "tamok-sign-b-counting${kind}"
             "^pk 2368 sk 4608 sn 5449: signed and verified\n" -DWITH_STATS)
  c_consumer(example${kind} example.c "tamok-sign-b${kind}" "^signature of 5449 bytes: valid\n$")
  c_consumer(two_sets${kind} two_sets.c "tamok-sign-a${kind};tamok-sign-c${kind}"
             "^sets A and C: one generator, signed and verified\n$")
endforeach()

# The README's C example is the committed example.c, word for word.
file(READ "${SOURCE_DIR}/c/example.c" example)
# Less its licence line, which the README does not repeat.
string(REGEX REPLACE "^/\\* SPDX-License-Identifier: [^\n]*\\*/\n" "" example "${example}")
set(found FALSE)
foreach(readme IN LISTS README_FILES)
  if(EXISTS "${readme}")
    file(READ "${readme}" text)
    string(FIND "${text}" "<!-- tests/install/c/example.c -->" marker)
    if(NOT marker EQUAL -1)
      set(found TRUE)
      string(FIND "${text}" "${example}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${readme}: the C example differs from tests/install/c/example.c")
      endif()
    endif()
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "no README file carries the C example (marker <!-- tests/install/c/example.c -->)")
endif()
