# SPDX-License-Identifier: Apache-2.0 OR MIT
# SM3, the counter-mode XOF and its stream, HMAC-SM3 and pseudohash, and the
# lane front ends with the choice of SM3 backend: set-independent, stateless.
set(TAMOK_HASH_SOURCES
  hash/sm3.cpp
  hash/xof.cpp
  hash/hmac.cpp
  hash/xof_stream.cpp
  hash/sm3x8.cpp
)
