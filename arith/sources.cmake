# SPDX-License-Identifier: Apache-2.0 OR MIT
# Ring arithmetic. Common sources are compiled once; set sources once per set.
# The kernels behind it are in native/.
set(TAMOK_ARITH_COMMON_SOURCES
  arith/ntt.cpp
  arith/crt.cpp
  arith/polyops.cpp
  arith/ternary_mul.cpp
)
set(TAMOK_ARITH_SET_SOURCES
  arith/ring_mul.cpp
  arith/ring_ops.cpp
)
