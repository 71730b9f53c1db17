// SPDX-License-Identifier: Apache-2.0 OR MIT
// Arithmetic modulo one of the two NTT primes: Montgomery multiplication,
// lazy conditional reductions, the negacyclic transform of one poly and the
// pointwise operations of the transform domain. Set-independent.
//
// The poly_* functions run the kernels of native::active() (native/api.h): the
// AVX2 ones where the CPU has them, which give the same bits as the portable
// reference kernels (native/portable/).
//
// Every function takes the prime and its matched constants as arguments
// (defined with the root tables in native/types.h); the two matched sets are
//   (TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1, precomputed_twist1)
//   (TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2, precomputed_twist2).
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

// Domain: |a b| < 2^31 p.  Range: (-p, p), congruent to a b 2^-32.
int32_t montgomery_mul32(int32_t a, int32_t b, int32_t p, int32_t pinv);
// Domain: [-2p, 2p).  Range: [-p, p): a - p if a >= 0, else a + p (0 -> -p).
int32_t conditional_reduce32(int32_t a, int32_t p);
// Domain: [-p, p).  Range: [-c, c + 1], c = (p - 1) / 2; the class of -c gives c + 1.
int32_t conditional_final_reduce32(int32_t a, int32_t p);
// Domain: [-p, p) each.  Range: [-p, p).
int32_t add32(int32_t a, int32_t b, int32_t p);
int32_t sub32(int32_t a, int32_t b, int32_t p);

// Natural order in [-2p, 2p) -> bit-reversed order in [-p, p).
void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
// Bit-reversed order in [-p, p) -> natural order in (-p, p), times 1024 scale 2^-32.
void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas);
// c[i] = montgomery_mul32(a[i], b[i]); inputs in [-p, p], output (-p, p).
void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv);
// c[i] = add32 / sub32 of a[i], b[i]; inputs [-p, p), output [-p, p).
void poly_add32(poly* c, const poly* a, const poly* b, int32_t p);
void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p);
// a[i] = conditional_final_reduce32(a[i]).
void poly_conditional_final_reduce32(poly* a, int32_t p);

}  // namespace tamok
