# SPDX-License-Identifier: Apache-2.0 OR MIT
# Ring arithmetic. Common sources are compiled once; set sources once per set.
# The AVX2 and AVX-512 kernels (arith/avx2/, arith/avx512/) compile to nothing
# without TAMOK_HAVE_AVX2.
set(TAMOK_ARITH_COMMON_SOURCES
  arith/backend.cpp
  arith/ntt.cpp
  arith/crt.cpp
  arith/polyops.cpp
  arith/ternary_mul.cpp
  arith/ternary_rows.cpp
  arith/avx2/ternary_avx2.cpp
  arith/avx2/ntt_avx2.cpp
  arith/avx2/pointwise_avx2.cpp
  arith/avx512/ntt_avx512.cpp
  arith/avx512/pointwise_avx512.cpp
  native/x86_64/avx512/ternary.cpp
)
set(TAMOK_ARITH_SET_SOURCES
  arith/ring_mul.cpp
  arith/ring_ops.cpp
)
