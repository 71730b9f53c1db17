// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX-512 twin of the row sums of a ternary product (the portable
// reference: ternary_detail::mul_rows_portable): the same r for every
// support and every ext, sums wrapping modulo 2^32. Declared only in builds
// with TAMOK_HAVE_AVX512; callers run it only when cpu::use_avx512().
#pragma once

#include <cstdint>

#include "arith/ternary_mul.h"
#include "platform/cpu.h"

#if TAMOK_HAVE_AVX512
namespace tamok::avx512 {

// r[k] = sum over the support of c of +- ext[N + k - pos] (ternary_detail:
// ext[0 .. N) = -x, ext[N .. 2N) = x). r may not alias ext.
void ternary_rows(int32_t* r, const ternary_support& c, const int32_t* ext);

}  // namespace tamok::avx512
#endif
