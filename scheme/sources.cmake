# SPDX-License-Identifier: Apache-2.0 OR MIT
# The scheme, compiled for each set twice: plainly and as the counting build.
set(TAMOK_SCHEME_SOURCES
  scheme/lengths.cpp
  scheme/keys.cpp
  scheme/keygen.cpp
  scheme/sign.cpp
  scheme/verify.cpp
  scheme/prepared.cpp
  scheme/stream.cpp
)
# The statistics counters of the counting build.
set(TAMOK_SCHEME_COUNTER_SOURCES scheme/counters.cpp)
