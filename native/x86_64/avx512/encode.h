// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX-512 twins of the field decoder and of the two one-pass checks of a
// signing attempt, sixteen coefficients per instruction. Each returns what
// its portable twin returns (the flags: nonzero exactly where the portable
// ones are). Declared only in builds with TAMOK_HAVE_AVX512; callers run them
// only when cpu::use_avx512().
#pragma once

#include <cstdint>

#include "arith/poly.h"
#include "encode/hint.h"
#include "platform/cpu.h"

#if TAMOK_HAVE_AVX512
namespace tamok::avx512 {

// The field decoder (encode_avx2::unpack_leading, the same widths 1 .. 24):
// decodes the leading groups of eight w-bit fields of in[0 .. n w / 8) into
// out and returns how many it decoded (a multiple of 8, at most n). Reads no
// byte at or beyond in + n w / 8; n must be a multiple of 8. in may be
// secret.
uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);

// poly_split_check and poly_carry_hint (encode/hint.h): every input secret,
// branch-free.
split_check_flags split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                              int32_t z_bound);
uint32_t carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2, uint32_t* weight);

}  // namespace tamok::avx512
#endif
