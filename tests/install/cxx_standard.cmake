# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DCXX_COMPILER=... -DINCLUDES=<dir;dir> -DWORK_DIR=... -P cxx_standard.cmake
#
# <tamok/sign.hpp> below C++20 stops at its own #error, which names the
# standard to use, instead of a cascade about std::span; at C++20 and later
# it compiles. The consumers elsewhere set no standard and build only because
# the exported targets require C++20; this covers a build without CMake.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(src "${WORK_DIR}/include_sign.cpp")
file(WRITE "${src}" "#include <tamok/sign.hpp>\nint main() { return 0; }\n")
set(flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()

# standard | compiles | message expected
set(cases
  "c++17|no|needs C++20"
  "gnu++17|no|needs C++20"
  "c++14|no|needs C++20"
  "c++20|yes|"
  "c++2b|yes|")
set(failures 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 std)
  list(GET row 1 want)
  list(GET row 2 msg)
  execute_process(COMMAND "${CXX_COMPILER}" -std=${std} -fsyntax-only ${flags} "${src}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}")
  if(want STREQUAL "yes" AND NOT rc EQUAL 0)
    message(SEND_ERROR "-std=${std}: <tamok/sign.hpp> does not compile:\n${out}")
    math(EXPR failures "${failures} + 1")
  elseif(want STREQUAL "no")
    # Exactly one error, the header's own.
    string(REGEX MATCHALL "error:" errors "${out}")
    list(LENGTH errors n)
    string(FIND "${out}" "${msg}" at)
    if(rc EQUAL 0 OR at EQUAL -1 OR NOT n EQUAL 1)
      message(SEND_ERROR "-std=${std}: expected the one #error '${msg}', got (${rc}, ${n} errors):\n${out}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
list(LENGTH cases n)
message(STATUS "cxx_standard: ${n} cases, ${failures} failures")
