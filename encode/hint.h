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

// The packed high part of a commitment repaired by its hints, in one pass:
// x_i = w_i - (v_i << v_shift) modulo 2^32 (x = w when v is null), split as
// poly_power2round(x, d) does, the high part moved by h as poly_apply_hint
// does (unmoved when h is null), and packed as poly_pack(out, ., w1_bits)
// does, which keeps it
// modulo 2^w1_bits. w1_bits in 1..24 (the vector pass takes 1..8), d in 1..31, v_shift in 0..31; writes
// exactly 128 * w1_bits bytes. The same bytes as those steps one by one.
void poly_pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                         uint32_t w1_bits);

namespace norm_detail {
// The norm check runs in blocks of this many coefficients.
inline constexpr int kNormBlock = 64;
static_assert(TAMOK_N % kNormBlock == 0);
// The portable loop, the reference of the vector check (poly_check_norm
// takes the vector check when cpu::use_avx2()). bound in 0 .. 2^31 - 1.
int32_t check_norm_portable(const poly* a, int32_t bound);
}  // namespace norm_detail

namespace hint_detail {
// The portable pass (the vector one returns the same bytes).
void pack_hinted_w1_portable(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                             uint32_t w1_bits);
}  // namespace hint_detail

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
