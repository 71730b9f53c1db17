# SPDX-License-Identifier: Apache-2.0 OR MIT
# Sampling, rounding and encoding. Common sources are compiled once; set sources once per set.
set(TAMOK_ENCODE_COMMON_SOURCES
  encode/pack.cpp
  encode/rounding.cpp
  encode/hint.cpp
)
set(TAMOK_ENCODE_SET_SOURCES
  encode/ring_pack.cpp
  encode/uniform.cpp
  encode/ring_rounding.cpp
  encode/challenge.cpp
  encode/ring_hint.cpp
)
