// Exact ring products modulo 2^24 through the transforms modulo both primes.
#include "arith/ring_mul.h"

#include <cstring>

#include "arith/crt_kernel.h"
#include "arith/ntt_kernels.h"

namespace tamok::TAMOK_SET_NS {
namespace {

namespace k = ntt_kernels;
constexpr int K = TAMOK_K;

// Every integer coefficient of the scheme's products lies within the range
// that the two-prime CRT reconstructs exactly.
static_assert(TAMOK_RING_MUL_MAX_COEFF <= (p1p2 - 3) / 2);

// acc[i] = cond_reduce(acc[i] + mont_mul(x[i], y[i])).
// Domain: acc in [-p, p) and |x[i] y[i]| < 2^31 p (x, y in [-p, p]); the
// product lies in (-p, p), the sum in (-2p, 2p).  Range: acc in [-p, p).
inline void mul_acc(int32_t* acc, const int32_t* x, const int32_t* y, int32_t p, int32_t pinv) {
    for (int i = 0; i < TAMOK_N; ++i) acc[i] = k::cond_reduce(acc[i] + k::mont_mul(x[i], y[i], p, pinv), p);
}

// x[i] = mont_mul(x[i], y[i]). Domain: x, y in [-p, p).  Range: (-p, p).
inline void mul_in_place(int32_t* x, const int32_t* y, int32_t p, int32_t pinv) {
    for (int i = 0; i < TAMOK_N; ++i) x[i] = k::mont_mul(x[i], y[i], p, pinv);
}

}  // namespace

// Domain: [-2p, 2p) per coefficient.  Range: [-p, p).
void ring_ntt32(ring* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    for (int j = 0; j < K; ++j) k::ntt(a->x[j].coeffs, p, pinv, zetas);
}

// Domain: a, b in [-p, p).  Range: r in [-(p-1)/2, (p+1)/2]. Accumulators stay
// in [-p, p) (mul_acc), the twisted polys of a in (-p, p); every summand has
// one factor R^-1 (the twist table is in Montgomery form), which the scale of
// the inverse transform removes.
void ring_mul_invntt32(poly* r, poly* a, const poly* b, int len, int32_t p, int32_t pinv,
                       int32_t scale, const int32_t* zetas) {
    const int32_t* twist = p == TAMOK_NTT_P1 ? precomputed_twist1 : precomputed_twist2;
    // Output rows from the last to the first; row i twists a[K - i] before
    // the first product that needs it.
    for (int i = 0; i < len; ++i) {
        const int m = len - 1 - i;
        int32_t* acc = r[m].coeffs;
        std::memset(acc, 0, sizeof(poly));
        for (int t = 0; t <= m; ++t) mul_acc(acc, a[m - t].coeffs, b[t].coeffs, p, pinv);
        if (i >= 1) {
            mul_in_place(a[K - i].coeffs, twist, p, pinv);
            for (int s = 0; s < i; ++s) mul_acc(acc, a[K - 1 - s].coeffs, b[m + 1 + s].coeffs, p, pinv);
        }
    }
    for (int m = 0; m < len; ++m) {
        k::invntt(r[m].coeffs, p, pinv, scale, zetas);
        for (int32_t& c : r[m].coeffs) c = k::cond_final_reduce(c, p);
    }
}

// Domain: a, b in [-2p, 2p).  Range as ring_mul_invntt32.
void ring_mul32(poly* r, poly* a, poly* b, int len, int32_t p, int32_t pinv, int32_t scale,
                const int32_t* zetas) {
    for (int j = 0; j < len; ++j) {
        k::ntt(a[j].coeffs, p, pinv, zetas);
        k::ntt(b[j].coeffs, p, pinv, zetas);
    }
    ring_mul_invntt32(r, a, b, len, p, pinv, scale, zetas);
}

// Domain: res1 in (-p1, p1), res2 in (-p2, p2).  Range: [-2^23, 2^23 - 1].
void ring_crt(ring* r, const poly* res1, const poly* res2) {
    for (int j = 0; j < K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i)
            r->x[j].coeffs[i] = crt_kernels::crt_centred24(res1[j].coeffs[i], res2[j].coeffs[i]);
    }
}

// Domain: [-2p2, 2p2) (so also [-2p1, 2p1)).  Range: [-p, p) of each prime.
void ring_ntt32x2(ring32x2* r, const ring* a) {
    for (int j = 0; j < K; ++j) {
        r->x[j] = a->x[j];
        r->x[K + j] = a->x[j];
        k::ntt(r->x[j].coeffs, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, tamok_sign_zetas1);
        k::ntt(r->x[K + j].coeffs, TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, tamok_sign_zetas2);
    }
}

// Domain: transforms in [-p, p) of their prime.  Range: [-2^23, 2^23 - 1].
void ring_mul_invntt32x2(ring* r, ring32x2* a, const ring32x2* b) {
    ring32x2 s;
    ring_mul_invntt32(&s.x[0], &a->x[0], &b->x[0], K, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV,
                      TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1);
    ring_mul_invntt32(&s.x[K], &a->x[K], &b->x[K], K, TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV,
                      TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2);
    ring_crt(r, &s.x[0], &s.x[K]);
}

// Domain: coefficients in [-2p2, 2p2), products within TAMOK_RING_MUL_MAX_COEFF
// for exactness.  Range: [-2^23, 2^23 - 1].
void ring_mul32x2(ring* r, const ring* a, const ring* b) {
    ring32x2 ah, bh;
    ring_ntt32x2(&ah, a);
    ring_ntt32x2(&bh, b);
    ring_mul_invntt32x2(r, &ah, &bh);
}

}  // namespace tamok::TAMOK_SET_NS
