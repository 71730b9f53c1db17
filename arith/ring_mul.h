// SPDX-License-Identifier: Apache-2.0 OR MIT
// Exact products in Z[x, y]/(x^1024 + 1, y^K - (x + 2)) modulo 2^24, by
// transforms modulo both primes and CRT. Set-dependent (K).
#pragma once

#include <cstdint>

#include "native/api.h"
#include "arith/crt.h"
#include "arith/ntt.h"
#include "arith/ring.h"

namespace tamok::TAMOK_SET_NS {

// The largest coefficient magnitude of any product the scheme forms: output
// index m sums m + 1 plain poly products and K - 1 - m products times x + 2
// (each term at most 3 times a plain one), i.e. at most 3K - 2 plain products
// of 1024 terms each, with one factor centred modulo 2^24 (|a| <= 2^23) and
// the other at most 2^21. The products are exact while this stays within
// (P - 3) / 2 (checked where they are computed).
inline constexpr int64_t TAMOK_RING_MUL_MAX_COEFF =
    int64_t{3 * TAMOK_K - 2} * TAMOK_N * (int64_t{1} << 23) * (int64_t{1} << 21);

// Every function below runs the kernels of native::active(). The same
// products on a given backend, and the products of two rings in coefficient
// form, which only tests, benchmarks and primcheck use, are in
// arith/ring_testing.h.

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

}  // namespace tamok::TAMOK_SET_NS
