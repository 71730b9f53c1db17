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

// The first checks of a signing attempt on one row, in one pass. x is
// c * s + 2^x_shift * c * e with |c * s| < 2^(x_shift - 1): its low x_shift
// bits, centred, are added to z and the rest, shifted down, to w, which is
// then reduced centred modulo 2^k (x_shift and k in 1..31; adds wrap modulo
// 2^32). The flags are nonzero iff some |w_i| >= w_bound, and some |z_i| >=
// z_bound, after the update (bounds in 0 .. 2^31 - 1; INT32_MIN is over any
// bound). Branch-free over the values, which are all secret: the caller
// decides on the flags.
// (split_check_flags: native/types.h.)
split_check_flags poly_split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                                   int32_t z_bound);

// The carry check and the hints of one row, in one pass: u_i = ct0_i * 2^shift
// modulo 2^32 (shift in 0..31). Returns nonzero iff some |u_i| >= bound;
// otherwise h_i becomes 1 where the high parts (x + 2^L) >> (L + 1) of r_i
// and r_i + u_i differ (L = log_gamma2 in 0..30, r = h on entry, sums modulo
// 2^32) and 0 elsewhere, and *weight grows by the number of ones. After a
// nonzero return h and *weight hold no meaning. Branch-free over the values.
uint32_t poly_carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2,
                         uint32_t* weight);

namespace hint_detail {
// The portable pass, run where the backend's entry does not take w1_bits
// (the vector one returns the same bytes).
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
