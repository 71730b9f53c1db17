# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DPROGRAM=<kat_writer> -DSET=<A|B|C> -DCOUNT=<n> -DEXPECTED=<file.rsp>
#       -DOUTPUT=<file> [-DEMULATOR=<a|b|...>] -P check_kat.cmake
#
# Runs the KAT writer (through the emulator of a cross build) and passes only
# if it exits with 0 and its standard output is EXPECTED byte for byte.
cmake_minimum_required(VERSION 3.25)
set(emulator)
if(DEFINED EMULATOR)
  string(REPLACE "|" ";" emulator "${EMULATOR}")
endif()
execute_process(COMMAND ${emulator} ${PROGRAM} ${SET} ${COUNT}
                OUTPUT_FILE "${OUTPUT}" ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "KAT CHECK FAILED: ${PROGRAM} ${SET} ${COUNT} exited with '${rc}':\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${EXPECTED}" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "KAT CHECK FAILED: output differs from the committed file (${OUTPUT}, ${EXPECTED})")
endif()
message(STATUS "set ${SET}: ${COUNT} records identical to ${EXPECTED}")
