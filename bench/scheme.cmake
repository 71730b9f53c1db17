# SPDX-License-Identifier: Apache-2.0 OR MIT
# Key generation, signing and verification of every set in one run. Built on
# the counting libraries, whose attempt counter gives the mean number of
# signing attempts; the counting adds a few increments per attempt.
#
# Every kernel of kernel_tally_list.h is wrapped at link time (the libraries
# are static here), so that the benchmark counts the kernel calls of each
# operation and prints their summed cost beside its measured time.
add_executable(bench_scheme ${CMAKE_CURRENT_SOURCE_DIR}/kernel_tally.cpp)
tamok_target_setup(bench_scheme)
target_link_libraries(bench_scheme PRIVATE tamok_common benchmark::benchmark benchmark::benchmark_main)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/kernel_tally_list.h tally_lines REGEX "^TAMOK_TALLY")
# A changed list reconfigures, so that the wraps follow it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/kernel_tally_list.h)
foreach(line IN LISTS tally_lines)
  string(REGEX REPLACE "^TAMOK_TALLY[A-Z0-9_]*\\([a-z0-9_]+, *([A-Za-z0-9_]+)\\).*$" "\\1" sym "${line}")
  target_link_options(bench_scheme PRIVATE "LINKER:--wrap=${sym}")
endforeach()
foreach(s IN LISTS TAMOK_SETS)
  add_library(bench_scheme_${s} OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/bench_scheme.cpp)
  tamok_target_setup(bench_scheme_${s})
  target_link_libraries(bench_scheme_${s} PRIVATE tamok_sign_${s}_counting benchmark::benchmark)
  target_link_libraries(bench_scheme PRIVATE bench_scheme_${s} tamok_sign_${s}_counting)
endforeach()
