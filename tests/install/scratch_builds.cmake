# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DKIND=library_only|subproject -DPROJECT_SOURCE=... -DSOURCE_DIR=... -DWORK_DIR=... -P scratch_builds.cmake
#
# library_only: a plain top-level configure (no build type given) of the
# source tree as on a machine without GoogleTest, Google Benchmark, OpenSSL,
# valgrind and libsodium (no pkg-config to find it, as on a bare machine). It
# must say what it skips, build optimised code, and build and install the
# libraries; the last line of the build and of the install names the
# installed parts left out (the tool, the provider) and their packages.
# subproject: the source tree under add_subdirectory() (subproject/), which
# leaves the Python module out.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(compilers -G "${GENERATOR}" -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})

if(KIND STREQUAL "library_only")
  run(${CMAKE_COMMAND} -S "${PROJECT_SOURCE}" -B "${build}" ${compilers} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DTAMOK_VALGRIND=${WORK_DIR}/no/valgrind
      -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
  foreach(skipped "the unit tests \\(GoogleTest not found\\)" "the benchmarks \\(Google Benchmark not found\\)"
                  "the constant-time checks \\(valgrind" "the Python package and its tests \\(pybind11"
                  "the OpenSSL provider module and its tests \\(OpenSSL 3"
                  "the tamok-sign tool and its tests \\(libsodium not found: libsodium-dev\\)")
    if(NOT run_output MATCHES "skipped for missing tools:[^\n]*\n(    [^\n]*\n)*    ${skipped}")
      message(FATAL_ERROR "the configure output does not list as skipped: ${skipped}\n${run_output}")
    endif()
    # The same list, one part a line, for dev.sh's closing lines.
    file(READ "${build}/tamok-skipped.txt" skipped_file)
    if(NOT skipped_file MATCHES "(^|\n)${skipped}")
      message(FATAL_ERROR "tamok-skipped.txt does not list ${skipped}:\n${skipped_file}")
    endif()
  endforeach()

  file(STRINGS "${build}/CMakeCache.txt" build_type REGEX "^CMAKE_BUILD_TYPE:")
  if(NOT build_type MATCHES "=Release$")
    message(FATAL_ERROR "an empty build type did not become Release: ${build_type}")
  endif()
  file(STRINGS "${build}/compile_commands.json" command REGEX "-c [^ ]*/rng/drng\\.cpp")
  if(NOT command MATCHES " -O[23s] ")
    message(FATAL_ERROR "the library is not compiled with optimisation")
  endif()

  set(left_out "TAMOK-SIGN: not built and not installed: the OpenSSL provider module (OpenSSL 3 headers not found: libssl-dev) and the tamok-sign tool, its manual page and bash completion (libsodium not found: libsodium-dev)")
  run(${CMAKE_COMMAND} --build "${build}" --parallel 4)
  # Ninja's last line; the Makefile generators print "Built target" after it.
  string(REGEX MATCH "([^\n]*)\n([^\n]*)\n$" lines "${run_output}")
  set(build_end "${CMAKE_MATCH_2}")
  if(NOT GENERATOR MATCHES "Ninja")
    set(build_end "${CMAKE_MATCH_1}")
  endif()
  if(NOT build_end STREQUAL left_out)
    message(FATAL_ERROR "the build does not end with '${left_out}':\n${run_output}")
  endif()
  run(${CMAKE_COMMAND} --install "${build}" --prefix "${WORK_DIR}/prefix")
  string(REGEX MATCH "([^\n]*)\n$" lines "${run_output}")
  if(NOT CMAKE_MATCH_1 STREQUAL "-- ${left_out}")
    message(FATAL_ERROR "the install does not end with '-- ${left_out}':\n${run_output}")
  endif()
  file(GLOB_RECURSE tool_files "${WORK_DIR}/prefix/*tamok-sign.1*" "${WORK_DIR}/prefix/bin/*")
  if(tool_files)
    message(FATAL_ERROR "installed without libsodium: ${tool_files}")
  endif()
  # Paths under the prefix; lib/ may also be lib64/ or lib/<arch>/.
  foreach(f include/tamok/sign.hpp include/tamok/version.h include/tamok/sign_c.h include/tamok/sign_any.h
            lib/libtamok_sign_b.a lib/libtamok_sign_b.so.0 lib/libtamok_common.so.0
            lib/libtamok_sign.a lib/libtamok_sign.so.0 lib/pkgconfig/tamok-sign.pc
            lib/cmake/TamokSign/TamokSignConfig.cmake lib/pkgconfig/tamok-sign-b-shared.pc)
    string(REGEX REPLACE "^lib/" "" rest "${f}")
    file(GLOB found "${WORK_DIR}/prefix/${f}" "${WORK_DIR}/prefix/lib*/${rest}" "${WORK_DIR}/prefix/lib/*/${rest}")
    if(NOT found)
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
elseif(KIND STREQUAL "subproject")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/subproject" -B "${build}" ${compilers} -DTAMOK_SOURCE=${PROJECT_SOURCE})
  # A subproject builds no Python module, pybind11 found or not.
  file(STRINGS "${build}/CMakeCache.txt" python REGEX "^TAMOK_BUILD_PYTHON:")
  set(module)
  if(EXISTS "${build}/build.ninja")
    file(STRINGS "${build}/build.ninja" module REGEX "tamok_sign_native")
  endif()
  if(NOT python MATCHES "=OFF$" OR module)
    message(FATAL_ERROR "the subproject builds the Python module: ${python}")
  endif()
  run(${CMAKE_COMMAND} --build "${build}" --target user --parallel 4)
  run("${build}/user")
  if(NOT run_output STREQUAL "subproject: ok\n")
    message(FATAL_ERROR "the subproject's user printed: ${run_output}")
  endif()
else()
  message(FATAL_ERROR "KIND must be library_only or subproject")
endif()
