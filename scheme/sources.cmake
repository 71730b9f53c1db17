# SPDX-License-Identifier: Apache-2.0 OR MIT
# The scheme, compiled for each set twice: plainly and as the counting build.
set(TAMOK_SCHEME_SOURCES
  scheme/lengths.cpp
  scheme/keygen.cpp
  scheme/sign.cpp
  scheme/verify.cpp
  scheme/prepared.cpp
  scheme/stream.cpp
  scheme/c_api_prefixed.cpp
)
# The plain C names (sig_keygen, ...), in an object of their own so that a C++
# program linking several sets does not pull in three definitions of them.
set(TAMOK_SCHEME_C_API_SOURCES scheme/c_api.cpp)
# The statistics counters of the counting build.
set(TAMOK_SCHEME_COUNTER_SOURCES scheme/counters.cpp)
