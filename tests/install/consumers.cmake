# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DDOC_ROOT=... -P consumers.cmake
#
# Installs the build into a scratch prefix outside the loader's search path
# (as /opt/tamok would be) and builds consumers against it: C++ through
# find_package (the C-style namespaced functions, the C++ layer on the static
# and the shared libraries, the README's C++ example with no C++ standard set
# by the consumer), C through pkg-config (one set plainly, the README example,
# two sets by prefix, the set chosen at run time; static and shared), and two
# sets by prefix through find_package and the shared libraries.
#
# The documentation's blocks (README.md and docs/*.md under DOC_ROOT) are
# found by the marker line `<!-- tests/install... -->` right above their
# fence. The README's C and C++ examples are also built as a reader builds
# them: the block of commands below each example runs as it stands, in a
# folder holding the example (and, for C++, the CMakeLists.txt block), with
# only the Install block's prefix replaced by the scratch prefix and the
# `apt-get` lines (run as root on a fresh machine) left out. NINJA, when
# given, is put on their PATH (the C++ commands use it, as the quick start
# installs it). Every shared run checks that the program really
# loads the shared library; every static run that it does not. The shared
# programs run as the README says a non-system prefix needs: with the run
# path of their link, and a program linked without one only with
# LD_LIBRARY_PATH.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")

# expect_output(<program> <regex> [args...])
function(expect_output program regex)
  run("${program}" ${ARGN})
  if(NOT run_output MATCHES "${regex}")
    message(FATAL_ERROR "${program} printed:\n${run_output}\nexpected to match: ${regex}")
  endif()
endfunction()

# run_bare(<program> [args...]): the program run without LD_LIBRARY_PATH, so
# that it finds the libraries only as it was linked to. Leaves run_rc and run_output.
function(run_bare)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(run_rc "${rc}" PARENT_SCOPE)
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

set(doc_files "${DOC_ROOT}/README.md")
file(GLOB docs "${DOC_ROOT}/docs/*.md")
list(APPEND doc_files ${docs})

# readme_block(<marker> <out>): the fenced block that follows the marker line
# in README.md or a page of docs/.
function(readme_block marker out)
  foreach(readme IN LISTS doc_files)
    if(EXISTS "${readme}")
      file(READ "${readme}" text)
      string(FIND "${text}" "${marker}\n```" at)
      if(NOT at EQUAL -1)
        string(SUBSTRING "${text}" ${at} -1 text)
        string(FIND "${text}" "\n" nl)
        math(EXPR nl "${nl} + 1")
        string(SUBSTRING "${text}" ${nl} -1 text)  # from the opening fence
        string(FIND "${text}" "\n" nl)
        math(EXPR nl "${nl} + 1")
        string(SUBSTRING "${text}" ${nl} -1 text)  # the block's first line
        string(FIND "${text}" "\n```" end)
        if(end EQUAL -1)
          message(FATAL_ERROR "${readme}: the block after ${marker} is not closed")
        endif()
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${text}" 0 ${end} block)
        set(${out} "${block}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "neither README.md nor docs/*.md carries a block after ${marker}")
endfunction()

# The prefix of the README's Install block (its `--prefix DIR`), which the
# examples' commands name.
file(READ "${DOC_ROOT}/README.md" text)
string(FIND "${text}" "\n## Install\n" at)
if(NOT at EQUAL -1)
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "\n```sh\n" at)
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "\n```\n" at)  # the end of the block
  string(SUBSTRING "${text}" 0 ${at} text)
endif()
if(at EQUAL -1 OR NOT text MATCHES "--prefix ([^ \n]+)")
  message(FATAL_ERROR "README.md: no `--prefix DIR` in the first sh block under '## Install'")
endif()
set(install_prefix "${CMAKE_MATCH_1}")
set(commands_path "$ENV{PATH}")
if(NINJA)
  get_filename_component(ninja_dir "${NINJA}" DIRECTORY)
  set(commands_path "${ninja_dir}:${commands_path}")
endif()

# readme_commands(<marker> <dir>): the block of commands after the marker, as
# it stands but for the Install block's prefix (the scratch prefix instead)
# and its apt-get lines, run by sh -e in <dir>. Only the commands' own
# settings lead to the prefix: pkg-config and CMake are given no other path
# to it. Leaves run_output (standard output).
function(readme_commands marker dir)
  readme_block("${marker}" block)
  string(FIND "${block}" "${install_prefix}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the block after ${marker} does not name the Install block's prefix ${install_prefix}")
  endif()
  string(REGEX REPLACE "(^|\n)apt-get [^\n]*" "\\1" block "${block}")
  string(REPLACE "${install_prefix}" "${prefix}" block "${block}")
  file(WRITE "${dir}/commands.sh" "${block}")
  file(MAKE_DIRECTORY "${WORK_DIR}/no_pc_files")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH --unset=CMAKE_PREFIX_PATH
                          --unset=LD_LIBRARY_PATH "PKG_CONFIG_LIBDIR=${WORK_DIR}/no_pc_files"
                          "PATH=${commands_path}" sh -e commands.sh
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the commands after ${marker}, run in ${dir}, failed (${rc}):\n${block}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# expect_linkage(<program> SHARED|STATIC): NEEDED entries of the program.
function(expect_linkage program kind)
  run(${READELF} -d "${program}")
  if(kind STREQUAL "SHARED" AND NOT run_output MATCHES "NEEDED[^\n]*libtamok_sign(_[abc](_counting)?)?\\.so\\.0")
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
# TAMOK_SHARED of the consumers per kind.
set(shared_static OFF)
set(shared_shared ON)
foreach(kind IN LISTS kinds)
  string(TOUPPER "${kind}" KIND)
  set(exe "${WORK_DIR}/cxx_layer_${kind}/consumer")
  cmake_consumer(cxx_layer_${kind} cxx_layer -DTAMOK_SHARED=${shared_${kind}})
  expect_linkage("${exe}" ${KIND})
  foreach(set a b c)
    string(TOUPPER "${set}" S)
    expect_output("${exe}" "^library [0-9.]+: typed ok, set ${S} ok\n$" ${set})
  endforeach()
endforeach()

# The README's C++ example, word for word, with no standard set by the
# consumer: TamokSign's targets require C++20. Shared, it is also installed
# (into a prefix of its own) and run from there.
readme_block("<!-- tests/install/cxx_readme -->" example_cpp)
file(WRITE "${WORK_DIR}/readme_example.cpp" "${example_cpp}")
foreach(kind IN LISTS kinds)
  string(TOUPPER "${kind}" KIND)
  cmake_consumer(cxx_readme_${kind} cxx_readme -DTAMOK_SHARED=${shared_${kind}} -DEXAMPLE=${WORK_DIR}/readme_example.cpp
                 -DCMAKE_INSTALL_PREFIX=${WORK_DIR}/app_${kind})
  run(${CMAKE_COMMAND} --install "${WORK_DIR}/cxx_readme_${kind}")
  set(exe "${WORK_DIR}/app_${kind}/bin/example")
  expect_linkage("${exe}" ${KIND})
  run_bare("${exe}")
  if(NOT run_rc EQUAL 0 OR NOT run_output STREQUAL "set B, signature of 5449 bytes: valid\n")
    message(FATAL_ERROR "the installed README C++ example (${kind}) printed (${run_rc}):\n${run_output}")
  endif()
endforeach()

# The README's C++ example as a reader builds it: the example, its
# CMakeLists.txt block and its commands, which give CMake the prefix.
set(dir "${WORK_DIR}/readme_cxx_commands")
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${dir}/example.cpp" "${example_cpp}")
readme_block("<!-- tests/install: the C++ example's CMakeLists.txt -->" lists)
file(WRITE "${dir}/CMakeLists.txt" "${lists}")
readme_commands("<!-- tests/install: the C++ example's commands -->" "${dir}")
if(NOT run_output MATCHES "(^|\n)set B, signature of 5449 bytes: valid\n$")
  message(FATAL_ERROR "the README's C++ commands printed:\n${run_output}")
endif()
file(STRINGS "${dir}/build/CMakeCache.txt" found REGEX "^TamokSign_DIR:")
if(NOT found MATCHES "^TamokSign_DIR:PATH=${prefix}/")
  message(FATAL_ERROR "the README's C++ commands found TamokSign elsewhere: ${found}")
endif()

# Sets A and C by prefix through find_package from a C-only project: the
# static libraries bring the C++ runtime to the C compiler's link.
foreach(kind IN LISTS kinds)
  string(TOUPPER "${kind}" KIND)
  cmake_consumer(c_cmake_${kind} c_cmake -DTAMOK_SHARED=${shared_${kind}})
  expect_linkage("${WORK_DIR}/c_cmake_${kind}/two_sets" ${KIND})
  expect_output("${WORK_DIR}/c_cmake_${kind}/two_sets" "^sets A and C: one generator, signed and verified\n$")
endforeach()

# The README's C example as a reader builds it: its commands set
# PKG_CONFIG_PATH themselves.
set(dir "${WORK_DIR}/readme_c_commands")
file(MAKE_DIRECTORY "${dir}")
readme_block("<!-- tests/install/c/example.c -->" example_c)
file(WRITE "${dir}/example.c" "${example_c}")
readme_commands("<!-- tests/install: the C example's commands -->" "${dir}")
if(NOT run_output STREQUAL "signature of 5449 bytes: valid\n")
  message(FATAL_ERROR "the README's C commands printed:\n${run_output}")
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
  # The shared runs find the libraries through the run path the README
  # gives for a prefix outside the loader's search path.
  run(${PKG_CONFIG} --variable=libdir tamok-sign-common)
  string(STRIP "${run_output}" libdir)
  run(${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${ARGN} "${SOURCE_DIR}/c/${source}" -o "${exe}" ${flags}
      "-Wl,-rpath,${libdir}")
  if(packages MATCHES "shared")
    expect_linkage("${exe}" SHARED)
  else()
    expect_linkage("${exe}" STATIC)
  endif()
  run_bare("${exe}" ${C_ARGS})
  if(NOT run_rc EQUAL 0 OR NOT run_output MATCHES "${regex}")
    message(FATAL_ERROR "${exe} ${C_ARGS} printed (${run_rc}):\n${run_output}\nexpected to match: ${regex}")
  endif()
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
  foreach(name a B c)
    string(TOUPPER "${name}" S)
    set(C_ARGS ${name})
    c_consumer(any_${name}${kind} any.c "tamok-sign${kind}" "^set ${S}: pk [0-9]+ sk [0-9]+ sn [0-9]+: signed and verified\n$")
  endforeach()
  unset(C_ARGS)
  run_bare("${WORK_DIR}/any_a${kind}" x)
  if(NOT run_rc EQUAL 2)
    message(FATAL_ERROR "any.c took \"x\" for a set (${run_rc}): ${run_output}")
  endif()
endforeach()

# A program linked without a run path does not find the libraries of this
# prefix (so the runs above test the run path), and finds them by
# LD_LIBRARY_PATH.
if(SHARED)
  run(${PKG_CONFIG} --cflags --libs tamok-sign-b-shared)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${PKG_CONFIG} --variable=libdir tamok-sign-common)
  string(STRIP "${run_output}" libdir)
  set(exe "${WORK_DIR}/no_rpath")
  run(${C_COMPILER} -std=c11 "${SOURCE_DIR}/c/example.c" -o "${exe}" ${flags})
  run_bare("${exe}")
  if(run_rc EQUAL 0 OR NOT run_output MATCHES "libtamok_sign_b\\.so\\.0")
    message(FATAL_ERROR "without a run path the shared program ran from the scratch prefix (${run_rc}):\n${run_output}")
  endif()
  run(${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${libdir}" "${exe}")
  if(NOT run_output STREQUAL "signature of 5449 bytes: valid\n")
    message(FATAL_ERROR "with LD_LIBRARY_PATH the shared program printed:\n${run_output}")
  endif()
endif()

# The README's C example is the committed example.c, word for word.
file(READ "${SOURCE_DIR}/c/example.c" example)
# Less its licence line, which the README does not repeat.
string(REGEX REPLACE "^/\\* SPDX-License-Identifier: [^\n]*\\*/\n" "" example "${example}")
set(found FALSE)
foreach(readme IN LISTS doc_files)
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
  message(FATAL_ERROR "neither README.md nor docs/*.md carries the C example (marker <!-- tests/install/c/example.c -->)")
endif()

# The README's C example of the OpenSSL provider: linked with libcrypto
# only, loading the installed tamok.so from its modules folder.
if(PROVIDER)
  file(GLOB_RECURSE modules "${prefix}/*/ossl-modules/tamok.so")
  list(LENGTH modules n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "expected one installed ossl-modules/tamok.so under ${prefix}, found: ${modules}")
  endif()
  get_filename_component(module_dir "${modules}" DIRECTORY)
  readme_block("<!-- tests/install/provider_readme -->" example_c)
  file(WRITE "${WORK_DIR}/provider_example.c" "${example_c}")
  run(${C_COMPILER} -std=c11 -Wall -Wextra -Werror "${WORK_DIR}/provider_example.c" -o "${WORK_DIR}/provider_example"
      -lcrypto)
  run(${READELF} -d "${WORK_DIR}/provider_example")
  if(run_output MATCHES "libtamok")
    message(FATAL_ERROR "the provider example links a tamok library:\n${run_output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "OPENSSL_MODULES=${module_dir}" "${WORK_DIR}/provider_example"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "signature of 5449 bytes: valid\n")
    message(FATAL_ERROR "the README's provider example printed (${rc}):\n${out}${err}")
  endif()
endif()
