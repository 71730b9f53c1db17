# SPDX-License-Identifier: Apache-2.0 OR MIT
# Key generation, signing and verification of every set in one run. Built on
# the counting libraries, whose attempt counter gives the mean number of
# signing attempts; the counting adds a few increments per attempt.
#
# kernel_tally.cpp runs the library on a table of counting entries, so that
# the benchmark counts the kernel calls of each operation and prints their
# summed cost beside its measured time.
add_executable(bench_scheme ${CMAKE_CURRENT_SOURCE_DIR}/kernel_tally.cpp)
tamok_target_setup(bench_scheme)
target_link_libraries(bench_scheme PRIVATE tamok_common benchmark::benchmark benchmark::benchmark_main)
foreach(s IN LISTS TAMOK_SETS)
  add_library(bench_scheme_${s} OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/bench_scheme.cpp)
  tamok_target_setup(bench_scheme_${s})
  target_link_libraries(bench_scheme_${s} PRIVATE tamok_sign_${s}_counting benchmark::benchmark)
  target_link_libraries(bench_scheme PRIVATE bench_scheme_${s} tamok_sign_${s}_counting)
endforeach()
