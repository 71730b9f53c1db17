# SPDX-License-Identifier: Apache-2.0 OR MIT
# Packing at every width the scheme uses, each beside the generic loop; the
# samplers, the challenge and the hint decoder per set.
tamok_add_benchmark(bench_encode
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_encode.cpp
  PER_SET_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_encode_set.cpp)
