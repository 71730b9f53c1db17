# SPDX-License-Identifier: Apache-2.0 OR MIT
# Hashing and the random generator: set-independent.
set(TAMOK_UTILS_SOURCES
  utils/auxfunc.cpp
  utils/global_drng.cpp
  utils/xof_stream.cpp
  utils/drng.cpp
  utils/sm3x8.cpp
  utils/sm3x8_avx2.cpp
  utils/sm3x16_avx512.cpp
  utils/version.cpp
)
