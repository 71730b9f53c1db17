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
#include "platform/cpu.h"

namespace tamok {

// The nonzero coefficients of a ternary poly: the positions of the +1s in
// pos[0 .. plus), then those of the -1s in pos[plus .. plus + minus).
struct ternary_support {
    uint16_t pos[TAMOK_N];
    int plus;
    int minus;
};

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

namespace ternary_detail {
// Output coefficients per pass over the support: the sums of one block stay
// in registers while every row is added (eight ymm registers; sixteen sums,
// four xmm registers, where the compiler vectorises the portable loop for
// the baseline target).
inline constexpr int kBlock = 64;
inline constexpr int kPortableBlock = 16;
static_assert(TAMOK_N % kBlock == 0 && TAMOK_N % kPortableBlock == 0);

// ext[0 .. N) = -x, ext[N .. 2N) = x: coefficient k of x^p * x is ext[N + k - p].
// The rows of ext from N - p for each position p of c, added or subtracted,
// give c * x. The portable loop (the reference) and its AVX2 twin.
void mul_rows_portable(int32_t* r, const ternary_support& c, const int32_t* ext);
#if TAMOK_HAVE_AVX2
void mul_rows_avx2(int32_t* r, const ternary_support& c, const int32_t* ext);
#endif
// Bit k of plus[w] (minus[w]) is set iff coefficient 64 w + k of c is 1
// (-1): the portable loop and its AVX2 twin (ternary_support_of takes the
// twin when cpu::use_avx2()).
inline constexpr int kMaskWords = TAMOK_N / 64;
void support_masks_portable(const poly* c, uint64_t* plus, uint64_t* minus);
#if TAMOK_HAVE_AVX2
void support_masks_avx2(const poly* c, uint64_t* plus, uint64_t* minus);
#endif
// poly_mul_ternary with the portable loop whatever the CPU, and with the
// AVX2 one (for a CPU with AVX2: cpu::avx2_supported()).
void mul_portable(poly* r, const ternary_support& c, const poly* x);
#if TAMOK_HAVE_AVX2
void mul_avx2(poly* r, const ternary_support& c, const poly* x);
#endif
}  // namespace ternary_detail

}  // namespace tamok
