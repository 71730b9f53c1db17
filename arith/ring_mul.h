// SPDX-License-Identifier: Apache-2.0 OR MIT
// Exact products in Z[x, y]/(x^1024 + 1, y^K - (x + 2)) modulo 2^24, by
// transforms modulo both primes and CRT. Set-dependent (K).
#pragma once

#include <cstdint>

#include "native/api.h"
#include "arith/crt.h"
#include "arith/ntt.h"
#include "params/set.h"

namespace tamok::TAMOK_SET_NS {

// The largest coefficient magnitude of any product the scheme forms: output
// index m sums m + 1 plain poly products and K - 1 - m products times x + 2
// (each term at most 3 times a plain one), i.e. at most 3K - 2 plain products
// of 1024 terms each, with one factor centred modulo 2^24 (|a| <= 2^23) and
// the other at most 2^21. The products are exact while this stays within
// (P - 3) / 2 (checked where they are computed).
inline constexpr int64_t TAMOK_RING_MUL_MAX_COEFF =
    int64_t{3 * TAMOK_K - 2} * TAMOK_N * (int64_t{1} << 23) * (int64_t{1} << 21);

// Every function below runs the kernels of native::active(); the overloads
// with a leading backend run the given one (tests and benchmarks hold the
// backends against each other). Both give the same bits.

// poly_ntt32 on each of the K polys of a.
void ring_ntt32(ring* a, int32_t p, int32_t pinv, const int32_t* zetas);
// r[0..len) = a * b modulo p in coefficient form, from transformed a[0..len), b[0..len).
// Twists a[1..len) in place (once per call); b is unchanged. r must not overlap a or b.
void ring_mul_invntt32(poly* r, poly* a, const poly* b, int len, int32_t p, int32_t pinv,
                       int32_t scale, const int32_t* zetas);
// ring_ntt32 on a and b in place, then ring_mul_invntt32.
void ring_mul32(poly* r, poly* a, poly* b, int len, int32_t p, int32_t pinv, int32_t scale,
                const int32_t* zetas);
// poly_crt on each of the K polys.
void ring_crt(ring* r, const poly* res1, const poly* res2);

void ring_ntt32x2(ring32x2* r, const ring* a);
// r = a * b reduced centred modulo 2^24; a is twisted in both halves, b is unchanged.
void ring_mul_invntt32x2(ring* r, ring32x2* a, const ring32x2* b);
// r = a * b reduced centred modulo 2^24 from the transforms of a and b under
// both primes (ring_ntt32x2); a_hat and b_hat are unchanged, so a transform
// can be reused. The same bits as ring_mul_invntt32x2 on a copy of a_hat.
// Stack scratch of both: one poly, wiped before returning.
void ring_mul_transformed32x2(ring* r, const ring32x2* a_hat, const ring32x2* b_hat);
// r = a * b reduced centred modulo 2^24; a and b unchanged. r must not overlap a or b
// (it holds the rows modulo p1 while the transforms modulo p2 are formed).
// Stack scratch: 2K + 1 polys (one prime's transforms at a time), wiped before returning.
void ring_mul32x2(ring* r, const ring* a, const ring* b);
// ring_ntt32x2 with every transform also times its prime's inverse-transform
// factor scale R^-1 (a pointwise Montgomery product by scale): the form of
// a_hat (and v_hat) below. A product with one such factor carries the
// factor already, so its inverse transform skips it (invntt_unscaled), which
// costs less than the pointwise product for any operand used more than
// about once. Domain as ring_ntt32x2.  Range: (-p, p) of each prime.
void ring_hat32x2(ring32x2* r, const ring* a);
// r = a * b reduced centred modulo 2^24 from a as ring_hat32x2 leaves it and
// b in coefficient form, transformed inside one prime at a time: the
// signer's A y and the verifier's A z. a_hat and b unchanged; r must not
// overlap b. Stack scratch: K + 1 polys, wiped (b may be secret).
void ring_mul_hat32x2(ring* r, const ring32x2* a_hat, const ring* b);
// r = a * b + u * v reduced centred modulo 2^24, u one poly times each poly of
// the ring v: as ring_mul_hat32x2, with u * v[m] summed into output row m in
// the transform domain (u_hat[0] and u_hat[1]: u modulo p1 and p2, plain
// transforms; v_hat as a_hat, from ring_hat32x2). The verifier's
// A z - 2^(D + shift) c t1 in one pass, without the inverse transforms of
// c t1. Every integer coefficient of the sum must lie within
// TAMOK_RING_MUL_MAX_COEFF.
void ring_mul_hat_acc32x2(ring* r, const ring32x2* a_hat, const ring* b, const poly u_hat[2],
                          const ring32x2* v_hat);

void ring_ntt32(const native::backend& be, ring* a, int32_t p, int32_t pinv, const int32_t* zetas);
void ring_mul_invntt32(const native::backend& be, poly* r, poly* a, const poly* b, int len, int32_t p,
                       int32_t pinv, int32_t scale, const int32_t* zetas);
void ring_mul32(const native::backend& be, poly* r, poly* a, poly* b, int len, int32_t p, int32_t pinv,
                int32_t scale, const int32_t* zetas);
void ring_crt(const native::backend& be, ring* r, const poly* res1, const poly* res2);
void ring_ntt32x2(const native::backend& be, ring32x2* r, const ring* a);
void ring_hat32x2(const native::backend& be, ring32x2* r, const ring* a);
void ring_mul_invntt32x2(const native::backend& be, ring* r, ring32x2* a, const ring32x2* b);
void ring_mul_transformed32x2(const native::backend& be, ring* r, const ring32x2* a_hat,
                              const ring32x2* b_hat);
void ring_mul32x2(const native::backend& be, ring* r, const ring* a, const ring* b);
void ring_mul_hat32x2(const native::backend& be, ring* r, const ring32x2* a_hat, const ring* b);
void ring_mul_hat_acc32x2(const native::backend& be, ring* r, const ring32x2* a_hat, const ring* b,
                          const poly u_hat[2], const ring32x2* v_hat);

}  // namespace tamok::TAMOK_SET_NS
