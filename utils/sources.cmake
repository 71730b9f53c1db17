# SPDX-License-Identifier: Apache-2.0 OR MIT
# The SM3 lane kernels for AVX2 and AVX-512 behind hash/sm3x8.h's backends
# (they compile to nothing without TAMOK_HAVE_AVX2).
set(TAMOK_UTILS_SOURCES
  utils/sm3x8_avx2.cpp
  utils/sm3x16_avx512.cpp
)
