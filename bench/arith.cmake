# SPDX-License-Identifier: Apache-2.0 OR MIT
# The transforms, pointwise product and CRT (set-independent), and the ring
# products of every set side by side.
tamok_add_benchmark(bench_arith
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_arith.cpp
  PER_SET_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_arith_ring.cpp)
