# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DFILES=<.so files and the tool> -DREADELF=... -P bind_now.cmake
#
# Each file is bound at load time and has read-only relocations: its dynamic
# section carries BIND_NOW (DT_FLAGS) or NOW (DT_FLAGS_1), and its program
# headers a GNU_RELRO segment. Without them the dynamic linker resolves an
# imported function at its first call, through a trampoline that leaves the
# vector registers (which may hold secrets) on the stack.
cmake_minimum_required(VERSION 3.25)

foreach(file IN LISTS FILES)
  execute_process(COMMAND ${READELF} -d -W "${file}" OUTPUT_VARIABLE dyn RESULT_VARIABLE rc1)
  execute_process(COMMAND ${READELF} -l -W "${file}" OUTPUT_VARIABLE phdrs RESULT_VARIABLE rc2)
  get_filename_component(name "${file}" NAME)
  if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
    message(SEND_ERROR "${READELF} failed on ${file}")
  elseif(NOT dyn MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dyn MATCHES "\\(FLAGS_1\\)[^\n]*[: ]NOW")
    message(SEND_ERROR "${name} is bound lazily (no BIND_NOW in its dynamic section)")
  elseif(NOT phdrs MATCHES "\n *GNU_RELRO ")
    message(SEND_ERROR "${name} has no GNU_RELRO segment")
  else()
    message(STATUS "${name}: BIND_NOW, GNU_RELRO")
  endif()
endforeach()
