# SPDX-License-Identifier: Apache-2.0 OR MIT
# SM3, the counter-mode XOF and its stream (through the lanes of the native
# table), HMAC-SM3 and pseudohash: set-independent, stateless.
set(TAMOK_HASH_SOURCES
  hash/sm3.cpp
  hash/xof.cpp
  hash/hmac.cpp
  hash/xof_stream.cpp
)
