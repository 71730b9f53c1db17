# SPDX-License-Identifier: Apache-2.0 OR MIT
# The kernels a backend may replace: the portable tables (the reference) and
# one folder per instruction set. The x86-64 sources compile to nothing
# without TAMOK_HAVE_AVX2. A new backend adds its folder's sources here.
set(TAMOK_NATIVE_SOURCES
  native/backends.cpp
  native/ntt_tables.cpp
  native/portable/arith.cpp
  native/portable/encode.cpp
  native/portable/keygen.cpp
  native/portable/sm3.cpp
  native/portable/ternary.cpp
  native/x86_64/rorx.cpp
  native/x86_64/avx2/encode.cpp
  native/x86_64/avx2/keygen.cpp
  native/x86_64/avx2/ntt.cpp
  native/x86_64/avx2/pointwise.cpp
  native/x86_64/avx2/sm3x8.cpp
  native/x86_64/avx2/table.cpp
  native/x86_64/avx2/ternary.cpp
  native/x86_64/avx512/encode.cpp
  native/x86_64/avx512/keygen.cpp
  native/x86_64/avx512/ntt.cpp
  native/x86_64/avx512/pointwise.cpp
  native/x86_64/avx512/sm3x16.cpp
  native/x86_64/avx512/table.cpp
  native/x86_64/avx512/ternary.cpp
)
