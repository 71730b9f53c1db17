// SPDX-License-Identifier: Apache-2.0 OR MIT
// Products with a public ternary poly (the challenge c: TAU coefficients of
// +-1, the rest zero) in Z[x]/(x^1024 + 1), by signed shifted additions.
//
// With TAU nonzero coefficients the product is TAU rows of 1024 additions,
// cheaper than the three transforms (c, x, and back) of a product through
// the NTT. Exact for any x whose product with c fits int32_t (the callers'
// bounds: c*s, c*e, c*t0, c*t1 are all far below 2^31).
//
// CT: the positions of c's nonzero coefficients choose the addresses read;
// c is public (derived from the published, or discarded, c_tilde). x may be
// secret: its values are only added, and the scratch copy is wiped.
#pragma once

#include <cstdint>

#include "arith/poly.h"
#include "native/api.h"

namespace tamok {

// (ternary_support: native/types.h.)

// The support of c, every coefficient of which is -1, 0 or 1 (public).
void ternary_support_of(ternary_support* s, const poly* c);

// r = c * x exactly, c given by its support; r may be x.
void poly_mul_ternary(poly* r, const ternary_support& c, const poly* x);

// x in the form the rows read (ternary_detail: ext), for an x that many
// challenges multiply (a prepared public key's t1): forming it once saves a
// pass and a wipe per product.
struct ternary_operand {
    alignas(64) int32_t ext[2 * TAMOK_N];
};
void ternary_operand_of(ternary_operand* o, const poly* x);
// r = c * x from x in operand form; the same r as poly_mul_ternary.
void poly_mul_ternary(poly* r, const ternary_support& c, const ternary_operand& x);

// The operand form in 16-bit words (x modulo 2^16), half the size, whose
// rows take twice the sums per instruction: r = c * x is exact for any x
// whose product with c lies within int16_t (the sums wrap modulo 2^16, and
// only the product need fit). The callers' bounds (scheme/internal.h) say
// which operands qualify.
struct ternary_operand16 {
    alignas(64) int16_t ext[2 * TAMOK_N];
};
void ternary_operand_of(ternary_operand16* o, const poly* x);
void poly_mul_ternary(poly* r, const ternary_support& c, const ternary_operand16& x);

namespace ternary_detail {
// poly_mul_ternary on the given table's rows (tests hold each table's
// against the portable one).
void mul(const native::backend& be, poly* r, const ternary_support& c, const poly* x);
// The same through the 16-bit rows (a product within int16_t).
void mul16(const native::backend& be, poly* r, const ternary_support& c, const poly* x);
}  // namespace ternary_detail

}  // namespace tamok
