// SPDX-License-Identifier: Apache-2.0 OR MIT
// Norm checks, hints and the hint encoding of signatures.
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

// 0 if every |a_i| < bound, -1 otherwise (stops at the first failing coefficient).
int32_t poly_check_norm(const poly* a, int32_t bound);
// Where h_i != 0: r1_i += 1 if r0_i >= 0, else r1_i -= 1.
void poly_apply_hint(poly* r1, const poly* r0, const poly* h);

namespace norm_detail {
// The norm check runs in blocks of this many coefficients.
inline constexpr int kNormBlock = 64;
static_assert(TAMOK_N % kNormBlock == 0);
// The portable loop, the reference of the vector check (poly_check_norm
// takes the vector check when cpu::use_avx2()). bound in 0 .. 2^31 - 1.
int32_t check_norm_portable(const poly* a, int32_t bound);
}  // namespace norm_detail

}  // namespace tamok

#if defined(TAMOK_SIGN_SET_A) || defined(TAMOK_SIGN_SET_B) || defined(TAMOK_SIGN_SET_C)
#include "params/set.h"

namespace tamok::TAMOK_SET_NS {

// h_i = 1 where the high parts of a_i and b_i differ; returns the number of ones. h may be a.
uint32_t poly_make_hint(poly* h, const poly* a, const poly* b);
// Writes the (OMEGA + K) ten-bit fields; the weight of h must be at most OMEGA.
void ring_pack_hint(uint8_t* out, const ring* h);
// 0 for a canonical hint section, -1 otherwise.
int32_t ring_unpack_hint(ring* h, const uint8_t* in);

}  // namespace tamok::TAMOK_SET_NS
#endif
