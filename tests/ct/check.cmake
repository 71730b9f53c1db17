# SPDX-License-Identifier: Apache-2.0 OR MIT
# Runs one constant-time check program under valgrind memcheck and compares
# memcheck's verdict with the expected one.
#
#   cmake -DVALGRIND=<valgrind> -DPROGRAM=<program> [-DMODE=<argument>]
#         -DEXPECT=clean|leak -P check.cmake
#
# The verdict is one of
#   clean          memcheck ran, read the debug information and reported nothing;
#   leak-branch    a conditional jump or move depends on a secret;
#   leak-address   a secret reached an address or a pointer: a table index, or
#                  a branch the compiler turned into a selected pointer
#                  (clang does that with if (secret) puts("a") else puts("b"));
#   error          anything else: the program failed on its own, or memcheck
#                  could not read the debug information (DWARF 5 of clang 14
#                  with valgrind 3.19), so its reports would not be trusted.
# EXPECT=leak accepts either leak verdict, EXPECT=clean only clean. The last
# line printed is "ct-check: <program> [<mode>]: <verdict>", after a leak
# preceded by "ct-check: <program> [<mode>]: first report at <frame>"; both
# are collected by tests/ct/matrix.sh.
foreach(v VALGRIND PROGRAM EXPECT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check.cmake: ${v} is not set")
  endif()
endforeach()
if(NOT EXPECT MATCHES "^(clean|leak)$")
  message(FATAL_ERROR "check.cmake: EXPECT must be clean or leak, not '${EXPECT}'")
endif()

set(args)
if(DEFINED MODE)
  set(args ${MODE})
endif()
# 97 is not used by the programs: it tells memcheck's errors from their own.
execute_process(
  COMMAND ${VALGRIND} --error-exitcode=97 -q --track-origins=yes ${PROGRAM} ${args}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

if(err MATCHES "unhandled dwarf|Serious error when reading debug info|debuginfo reader")
  set(verdict error)
  set(why "memcheck could not read the debug information (build with -gdwarf-4)")
elseif(err MATCHES "Conditional jump or move depends on uninitialised value")
  set(verdict leak-branch)
elseif(err MATCHES "Use of uninitialised value of size [0-9]+")
  set(verdict leak-address)
elseif(rc STREQUAL "0" AND err STREQUAL "")
  set(verdict clean)
else()
  set(verdict error)
  set(why "exit status ${rc} without a secret-dependence report")
endif()
# A leak report must also have failed the run: memcheck counted it as an error.
if(verdict MATCHES "^leak" AND NOT rc STREQUAL "97")
  set(verdict error)
  set(why "memcheck reported an uninitialised value but exited with ${rc}")
endif()

get_filename_component(name ${PROGRAM} NAME)
if(DEFINED MODE)
  string(APPEND name " ${MODE}")
endif()
string(STRIP "${out}" out)
string(STRIP "${err}" err)
if(out)
  message("${out}")
endif()
if(err)
  message("${err}")
endif()
if(why)
  message("ct-check: ${why}")
endif()
# Where memcheck saw the first secret-dependent use: the innermost frame.
if(verdict MATCHES "^leak" AND err MATCHES "(depends on uninitialised value\\(s\\)|Use of uninitialised value of size [0-9]+)\n==[0-9]+== +at [^\n]*")
  string(REGEX REPLACE ".*\n==[0-9]+== +at (0x[0-9A-Fa-f]+: )?" "" first "${CMAKE_MATCH_0}")
  message("ct-check: ${name}: first report at ${first}")
endif()
message("ct-check: ${name}: ${verdict}")

if(NOT (verdict STREQUAL EXPECT OR (EXPECT STREQUAL "leak" AND verdict MATCHES "^leak-")))
  message(FATAL_ERROR "ct-check: expected ${EXPECT}, got ${verdict}")
endif()
