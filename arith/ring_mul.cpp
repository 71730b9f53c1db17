// SPDX-License-Identifier: Apache-2.0 OR MIT
// Exact ring products modulo 2^24 through the transforms modulo both primes.
//
// Output row m of a b (y^K = x + 2) is
//   sum_{t <= m} a[m - t] b[t]  +  sum_{s < K - 1 - m} (x + 2) a[K - 1 - s] b[m + 1 + s],
// accumulated in the transform domain. The single-prime results keep the
// order of ring_mul_invntt32 (it fixes their lazy representatives). The two-prime
// products run one prime at a time: the rows modulo p1 go straight into r,
// those modulo p2 one by one into a single scratch poly, each recombined with
// its p1 row at once. Scratch that may hold transforms of a secret operand is
// wiped before returning.
#include "arith/ring_mul.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "arith/ring_testing.h"
#include "platform/secure_clear.h"

namespace tamok::TAMOK_SET_NS {
namespace {

constexpr int K = TAMOK_K;

// Every integer coefficient of the scheme's products lies within the range
// that the two-prime CRT reconstructs exactly.
static_assert(TAMOK_RING_MUL_MAX_COEFF <= (p1p2 - 3) / 2);

struct prime {
    int32_t p, pinv, scale;
    const int32_t* zetas;
    const int32_t* twist;
};
constexpr prime kP1 = {TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1,
                       precomputed_twist1};
constexpr prime kP2 = {TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2,
                       precomputed_twist2};

prime prime_of(int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas) {
    return {p, pinv, scale, zetas, p == TAMOK_NTT_P1 ? precomputed_twist1 : precomputed_twist2};
}

// Row m = len - 1 - i into acc, transform domain. Rows run from the last to
// the first (i = 0, 1, ...); row i twists a[K - i] in place before the first
// product that needs it. Domain: a, b in [-p, p).  Range: acc in [-p, p)
// (mul_acc); the twisted polys of a lie in (-p, p).
void row_twisting(const native::backend& be, poly* acc, poly* a, const poly* b, int len, int i,
                  const prime& pr) {
    const int m = len - 1 - i;
    std::memset(acc->coeffs, 0, sizeof(poly));
    for (int t = 0; t <= m; ++t) be.mul_acc(acc, &a[m - t], &b[t], pr.p, pr.pinv);
    if (i >= 1) {
        be.twist(&a[K - i], pr.twist, pr.p, pr.pinv);
        for (int s = 0; s < i; ++s) be.mul_acc(acc, &a[K - 1 - s], &b[m + 1 + s], pr.p, pr.pinv);
    }
}

// The residues of the same row from an untwisted a. The pointwise product by
// the twist distributes over the sum, so the twisted products are summed
// first and the sum is twisted once: as many products as row_twisting makes,
// with a left as it is. The lazy representatives differ from row_twisting's,
// the residues do not (the factors R^-1 match too: (sum a b R^-1) tw R^-1).
// The first product of the row is written by basemul rather than added to a
// zeroed acc: the same residue, in (-p, p), which mul_acc and twist take.
// Domain: |a[j] b[t]| < 2^31 p (a_hat in (-p, p), b in [-p, p)).
void row_const(const native::backend& be, poly* acc, const poly* a, const poly* b, int i, const prime& pr) {
    const int m = K - 1 - i;
    int t0 = 0;  // the first product of the untwisted part not yet taken
    if (i >= 1) {
        be.basemul(acc, &a[K - 1], &b[m + 1], pr.p, pr.pinv);
        for (int s = 1; s < i; ++s) be.mul_acc(acc, &a[K - 1 - s], &b[m + 1 + s], pr.p, pr.pinv);
        be.twist(acc, pr.twist, pr.p, pr.pinv);
    } else {
        be.basemul(acc, &a[m], &b[0], pr.p, pr.pinv);
        t0 = 1;
    }
    for (int t = t0; t <= m; ++t) be.mul_acc(acc, &a[m - t], &b[t], pr.p, pr.pinv);
}

// Transform domain [-p, p) -> coefficients in [-(p-1)/2, (p+1)/2]. Every
// summand of a row carries one factor R^-1 (the twist table is in Montgomery
// form too), which the scale of the inverse transform removes.
void to_coefficients(const native::backend& be, poly* a, const prime& pr) {
    be.invntt(a, pr.p, pr.pinv, pr.scale, pr.zetas);
    be.final_reduce(a, pr.p);
}

// The same for a row whose products carry the factor scale R^-1 already
// (one operand from ring_hat32x2).
void to_coefficients_unscaled(const native::backend& be, poly* a, const prime& pr) {
    be.invntt_unscaled(a, pr.p, pr.pinv, pr.zetas);
    be.final_reduce(a, pr.p);
}

// Every entry the scale of one prime, as the table of a pointwise product.
struct scale_table {
    alignas(64) int32_t v[TAMOK_N];
};
constexpr scale_table filled_with(int32_t scale) {
    scale_table t{};
    for (int32_t& x : t.v) x = scale;
    return t;
}
constexpr scale_table kScale1 = filled_with(TAMOK_NTT_INV_SCALE1);
constexpr scale_table kScale2 = filled_with(TAMOK_NTT_INV_SCALE2);
static_assert(TAMOK_NTT_INV_SCALE1 > -TAMOK_NTT_P1 && TAMOK_NTT_INV_SCALE1 < TAMOK_NTT_P1);
static_assert(TAMOK_NTT_INV_SCALE2 > -TAMOK_NTT_P2 && TAMOK_NTT_INV_SCALE2 < TAMOK_NTT_P2);

// Whether two rings share any byte.
bool overlap(const ring* x, const ring* y) {
    const auto xa = reinterpret_cast<std::uintptr_t>(x), ya = reinterpret_cast<std::uintptr_t>(y);
    return xa < ya + sizeof(ring) && ya < xa + sizeof(ring);
}

void transform(const native::backend& be, poly* r, const poly* a, const prime& pr) {
    *r = *a;
    be.ntt(r, pr.p, pr.pinv, pr.zetas);
}

}  // namespace

// Domain: [-2p, 2p) per coefficient.  Range: [-p, p).
void ring_ntt32(const native::backend& be, ring* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    for (int j = 0; j < K; ++j) be.ntt(&a->x[j], p, pinv, zetas);
}

// Domain: a, b in [-p, p).  Range: r in [-(p-1)/2, (p+1)/2].
void ring_mul_invntt32(const native::backend& be, poly* r, poly* a, const poly* b, int len, int32_t p,
                       int32_t pinv, int32_t scale, const int32_t* zetas) {
    const prime pr = prime_of(p, pinv, scale, zetas);
    for (int i = 0; i < len; ++i) {
        poly* row = &r[len - 1 - i];
        row_twisting(be, row, a, b, len, i, pr);
        to_coefficients(be, row, pr);
    }
}

// Domain: a, b in [-2p, 2p).  Range as ring_mul_invntt32.
void ring_mul32(const native::backend& be, poly* r, poly* a, poly* b, int len, int32_t p, int32_t pinv,
                int32_t scale, const int32_t* zetas) {
    for (int j = 0; j < len; ++j) {
        be.ntt(&a[j], p, pinv, zetas);
        be.ntt(&b[j], p, pinv, zetas);
    }
    ring_mul_invntt32(be, r, a, b, len, p, pinv, scale, zetas);
}

// Domain: res1 in (-p1, p1), res2 in (-p2, p2).  Range: [-2^23, 2^23 - 1].
void ring_crt(const native::backend& be, ring* r, const poly* res1, const poly* res2) {
    for (int j = 0; j < K; ++j) be.crt(&r->x[j], &res1[j], &res2[j]);
}

// Domain: [-2p2, 2p2) (so also [-2p1, 2p1)).  Range: [-p, p) of each prime.
void ring_ntt32x2(const native::backend& be, ring32x2* r, const ring* a) {
    for (int j = 0; j < K; ++j) {
        transform(be, &r->x[j], &a->x[j], kP1);
        transform(be, &r->x[K + j], &a->x[j], kP2);
    }
}

// Domain: [-2p2, 2p2).  Range: (-p, p) of each prime.
void ring_hat32x2(const native::backend& be, ring32x2* r, const ring* a) {
    ring_ntt32x2(be, r, a);
    for (int j = 0; j < K; ++j) {
        be.twist(&r->x[j], kScale1.v, kP1.p, kP1.pinv);
        be.twist(&r->x[K + j], kScale2.v, kP2.p, kP2.pinv);
    }
}

// Domain: transforms in [-p, p) of their prime.  Range: [-2^23, 2^23 - 1].
// Scratch: one poly.
void ring_mul_invntt32x2(const native::backend& be, ring* r, ring32x2* a, const ring32x2* b) {
    ring_mul_invntt32(be, r->x, &a->x[0], &b->x[0], K, kP1.p, kP1.pinv, kP1.scale, kP1.zetas);
    poly acc;
    for (int i = 0; i < K; ++i) {
        poly* row = &r->x[K - 1 - i];
        row_twisting(be, &acc, &a->x[K], &b->x[K], K, i, kP2);
        to_coefficients(be, &acc, kP2);
        be.crt(row, row, &acc);
    }
    secure_clear(acc);
}

// As ring_mul_invntt32x2 with a_hat left unchanged (row_const). The rows
// modulo each prime may differ from ring_mul_invntt32's in their lazy
// representatives, but the CRT depends on the residues only, so r has the
// same bits.  Scratch: one poly.
void ring_mul_transformed32x2(const native::backend& be, ring* r, const ring32x2* a_hat,
                              const ring32x2* b_hat) {
    for (int i = 0; i < K; ++i) {
        poly* row = &r->x[K - 1 - i];
        row_const(be, row, &a_hat->x[0], &b_hat->x[0], i, kP1);
        to_coefficients(be, row, kP1);
    }
    poly acc;
    for (int i = 0; i < K; ++i) {
        poly* row = &r->x[K - 1 - i];
        row_const(be, &acc, &a_hat->x[K], &b_hat->x[K], i, kP2);
        to_coefficients(be, &acc, kP2);
        be.crt(row, row, &acc);
    }
    secure_clear(acc);
}

// Domain: coefficients in [-2p2, 2p2), products within TAMOK_RING_MUL_MAX_COEFF
// for exactness.  Range: [-2^23, 2^23 - 1]. The transforms under one prime at
// a time: scratch 2K + 1 polys.
void ring_mul32x2(const native::backend& be, ring* r, const ring* a, const ring* b) {
    // r receives the rows modulo p1 while a and b are still to be transformed modulo p2.
    assert(!overlap(r, a) && !overlap(r, b));
    struct scratch {
        ring ah, bh;
        poly acc;
    } w;
    for (int j = 0; j < K; ++j) {
        transform(be, &w.ah.x[j], &a->x[j], kP1);
        transform(be, &w.bh.x[j], &b->x[j], kP1);
    }
    ring_mul_invntt32(be, r->x, w.ah.x, w.bh.x, K, kP1.p, kP1.pinv, kP1.scale, kP1.zetas);
    for (int j = 0; j < K; ++j) {
        transform(be, &w.ah.x[j], &a->x[j], kP2);
        transform(be, &w.bh.x[j], &b->x[j], kP2);
    }
    for (int i = 0; i < K; ++i) {
        poly* row = &r->x[K - 1 - i];
        row_twisting(be, &w.acc, w.ah.x, w.bh.x, K, i, kP2);
        to_coefficients(be, &w.acc, kP2);
        be.crt(row, row, &w.acc);
    }
    secure_clear(w);
}

namespace {

// a_hat * b, plus u * v[m] on each output row m when u_hat is given (u_hat[0]
// modulo p1, u_hat[1] modulo p2; v_hat as a_hat). The extra product is one
// more summand of the row, with the same factors as the others: R^-1 of its
// own Montgomery product and scale R^-1 of v_hat.
void mul_hat_impl(const native::backend& be, ring* r, const ring32x2* a_hat, const ring* b, const poly* u_hat,
                  const ring32x2* v_hat) {
    // r receives the rows modulo p1 while b is still to be transformed modulo p2.
    assert(!overlap(r, b));
    struct scratch {
        ring bh;
        poly acc;
    } w;
    for (int j = 0; j < K; ++j) transform(be, &w.bh.x[j], &b->x[j], kP1);
    for (int i = 0; i < K; ++i) {
        poly* row = &r->x[K - 1 - i];
        row_const(be, row, &a_hat->x[0], w.bh.x, i, kP1);
        if (u_hat != nullptr) be.mul_acc(row, &u_hat[0], &v_hat->x[K - 1 - i], kP1.p, kP1.pinv);
        to_coefficients_unscaled(be, row, kP1);
    }
    for (int j = 0; j < K; ++j) transform(be, &w.bh.x[j], &b->x[j], kP2);
    for (int i = 0; i < K; ++i) {
        poly* row = &r->x[K - 1 - i];
        row_const(be, &w.acc, &a_hat->x[K], w.bh.x, i, kP2);
        if (u_hat != nullptr) be.mul_acc(&w.acc, &u_hat[1], &v_hat->x[K + K - 1 - i], kP2.p, kP2.pinv);
        to_coefficients_unscaled(be, &w.acc, kP2);
        be.crt(row, row, &w.acc);
    }
    secure_clear(w);
}

}  // namespace

// Domain: a_hat from ring_hat32x2, in (-p, p) of each prime, b in [-2p2, 2p2) with the products
// within TAMOK_RING_MUL_MAX_COEFF.  Range: [-2^23, 2^23 - 1]. Scratch: K + 1 polys.
void ring_mul_hat32x2(const native::backend& be, ring* r, const ring32x2* a_hat, const ring* b) {
    mul_hat_impl(be, r, a_hat, b, nullptr, nullptr);
}

// Domain: a_hat, u_hat, v_hat in [-p, p) of each prime, b as for
// ring_mul_hat32x2; every integer coefficient of a b + u v within
// TAMOK_RING_MUL_MAX_COEFF (the caller checks).  Range: [-2^23, 2^23 - 1].
void ring_mul_hat_acc32x2(const native::backend& be, ring* r, const ring32x2* a_hat, const ring* b,
                          const poly u_hat[2], const ring32x2* v_hat) {
    mul_hat_impl(be, r, a_hat, b, u_hat, v_hat);
}

// The exported forms run the chosen backend.
void ring_ntt32(ring* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    ring_ntt32(native::active(), a, p, pinv, zetas);
}
void ring_mul_invntt32(poly* r, poly* a, const poly* b, int len, int32_t p, int32_t pinv, int32_t scale,
                       const int32_t* zetas) {
    ring_mul_invntt32(native::active(), r, a, b, len, p, pinv, scale, zetas);
}
void ring_mul32(poly* r, poly* a, poly* b, int len, int32_t p, int32_t pinv, int32_t scale,
                const int32_t* zetas) {
    ring_mul32(native::active(), r, a, b, len, p, pinv, scale, zetas);
}
void ring_crt(ring* r, const poly* res1, const poly* res2) { ring_crt(native::active(), r, res1, res2); }
void ring_ntt32x2(ring32x2* r, const ring* a) { ring_ntt32x2(native::active(), r, a); }
void ring_hat32x2(ring32x2* r, const ring* a) { ring_hat32x2(native::active(), r, a); }
void ring_mul_invntt32x2(ring* r, ring32x2* a, const ring32x2* b) {
    ring_mul_invntt32x2(native::active(), r, a, b);
}
void ring_mul_transformed32x2(ring* r, const ring32x2* a_hat, const ring32x2* b_hat) {
    ring_mul_transformed32x2(native::active(), r, a_hat, b_hat);
}
void ring_mul32x2(ring* r, const ring* a, const ring* b) { ring_mul32x2(native::active(), r, a, b); }
void ring_mul_hat32x2(ring* r, const ring32x2* a_hat, const ring* b) {
    ring_mul_hat32x2(native::active(), r, a_hat, b);
}
void ring_mul_hat_acc32x2(ring* r, const ring32x2* a_hat, const ring* b, const poly u_hat[2],
                          const ring32x2* v_hat) {
    ring_mul_hat_acc32x2(native::active(), r, a_hat, b, u_hat, v_hat);
}

}  // namespace tamok::TAMOK_SET_NS
