// SPDX-License-Identifier: Apache-2.0 OR MIT
// Ring operations only the tests, the benchmarks and primcheck call (the
// library's own products are arith/ring_mul.h's): products of two rings in
// coefficient form and their steps, and every product on a given backend,
// which the tests and benchmarks hold against each other (both give the same
// bits). Defined in arith/ring_mul.cpp and arith/ring_ops.cpp.
#pragma once

#include <cstdint>

#include "arith/ring_mul.h"
#include "arith/ring_ops.h"
#include "native/api.h"

namespace tamok::TAMOK_SET_NS {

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

// On the given backend.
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

void ring_shift(ring* a, int32_t s);

}  // namespace tamok::TAMOK_SET_NS
