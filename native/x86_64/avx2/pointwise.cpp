// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX2 twins of the pointwise kernels of the transform domain and of the CRT
// of one poly. Lane by lane the same operations as the portable loops.
#include "native/x86_64/avx2/kernels.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>

#include "native/x86_64/avx2/vec.h"
#include "native/modarith.h"
#include "native/types.h"

namespace tamok::avx2 {

// Domain: |a[i] b[i]| < 2^31 p.  Range: (-p, p).
TAMOK_TARGET_AVX2 void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv) {
    const __m256i vp = _mm256_set1_epi32(p), vpinv = _mm256_set1_epi32(pinv);
    for (int i = 0; i < TAMOK_N; i += 8)
        vec::store(c->coeffs + i, vec::mont_mul(vec::load(a->coeffs + i), vec::load(b->coeffs + i), vp, vpinv));
}

// Domain: [-p, p).  Range: [-p, p).
TAMOK_TARGET_AVX2 void poly_add32(poly* c, const poly* a, const poly* b, int32_t p) {
    const __m256i vneg_p = _mm256_set1_epi32(-p);
    for (int i = 0; i < TAMOK_N; i += 8) {
        const __m256i s = _mm256_add_epi32(vec::load(a->coeffs + i), vec::load(b->coeffs + i));
        vec::store(c->coeffs + i, vec::cond_reduce(s, vneg_p));
    }
}

// Domain: [-p, p).  Range: [-p, p).
TAMOK_TARGET_AVX2 void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p) {
    const __m256i vneg_p = _mm256_set1_epi32(-p);
    for (int i = 0; i < TAMOK_N; i += 8) {
        const __m256i d = _mm256_sub_epi32(vec::load(a->coeffs + i), vec::load(b->coeffs + i));
        vec::store(c->coeffs + i, vec::cond_reduce(d, vneg_p));
    }
}

// Domain: [-p, p).  Range: [-(p-1)/2, (p+1)/2].
TAMOK_TARGET_AVX2 void poly_conditional_final_reduce32(poly* a, int32_t p) {
    const int32_t h = (p - 1) / 2;
    const __m256i vp = _mm256_set1_epi32(p), vc = _mm256_set1_epi32(h), vc1 = _mm256_set1_epi32(1 - h);
    for (int i = 0; i < TAMOK_N; i += 8)
        vec::store(a->coeffs + i, vec::cond_final_reduce(vec::load(a->coeffs + i), vp, vc, vc1));
}

// Domain: x, twist in [-p, p).  Range: (-p, p).
TAMOK_TARGET_AVX2 void poly_twist32(poly* x, const int32_t* twist, int32_t p, int32_t pinv) {
    const __m256i vp = _mm256_set1_epi32(p), vpinv = _mm256_set1_epi32(pinv);
    for (int i = 0; i < TAMOK_N; i += 8)
        vec::store(x->coeffs + i, vec::mont_mul(vec::load(x->coeffs + i), vec::load(twist + i), vp, vpinv));
}

// Domain: acc in [-p, p), |x[i] y[i]| < 2^31 p.  Range: [-p, p).
TAMOK_TARGET_AVX2 void poly_mul_acc32(poly* acc, const poly* x, const poly* y, int32_t p, int32_t pinv) {
    const __m256i vp = _mm256_set1_epi32(p), vneg_p = _mm256_set1_epi32(-p), vpinv = _mm256_set1_epi32(pinv);
    for (int i = 0; i < TAMOK_N; i += 8) {
        const __m256i m = vec::mont_mul(vec::load(x->coeffs + i), vec::load(y->coeffs + i), vp, vpinv);
        vec::store(acc->coeffs + i, vec::cond_reduce(_mm256_add_epi32(vec::load(acc->coeffs + i), m), vneg_p));
    }
}

namespace {

// Garner's form of the recombination: with r1' = r1 mod p1 in [0, p1) and
// u = (r2 - r1') p1^-1 mod p2 in [0, p2), X0 = r1' + p1 u is the residue in
// [0, P) and X = X0 - P if X0 > (P + 1) / 2 the representative in
// [-(P-3)/2, (P+1)/2]: the one integer of that range (P values) in the class,
// which crt_kernels::crt returns too, so the centred residues modulo 2^24
// agree bit for bit.
// u comes from mont_mul_pre(r2 - r1', kGarner), kGarner = R p1^-1 mod p2:
// |r2 - r1'| < p1 + p2 < 2^31 and kGarner < p2 keep it within its domain.
constexpr int32_t kGarner = static_cast<int32_t>(modarith::mulmod(
    modarith::invmod(TAMOK_NTT_P1 % TAMOK_NTT_P2, TAMOK_NTT_P2), TAMOK_NTT_R_MOD_P2, TAMOK_NTT_P2));
constexpr int32_t kGarnerQ =
    static_cast<int32_t>(static_cast<uint32_t>(kGarner) * static_cast<uint32_t>(TAMOK_NTT_NEG_P2_INV));
static_assert(modarith::mulmod(kGarner, TAMOK_NTT_P1, TAMOK_NTT_P2) == TAMOK_NTT_R_MOD_P2);
constexpr int64_t kHalfUp = (p1p2 + 1) / 2;
constexpr auto kPLow = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p1p2)));

}  // namespace

// Domain: res1 in (-p1, p1), res2 in (-p2, p2).  Range: [-2^23, 2^23 - 1].
TAMOK_TARGET_AVX2 void poly_crt(poly* r, const poly* res1, const poly* res2) {
    const __m256i p1 = _mm256_set1_epi32(TAMOK_NTT_P1), p2 = _mm256_set1_epi32(TAMOK_NTT_P2);
    const __m256i g = _mm256_set1_epi32(kGarner), gq = _mm256_set1_epi32(kGarnerQ);
    const __m256i half = _mm256_set1_epi64x(kHalfUp), plow = _mm256_set1_epi32(kPLow);
    const __m256i low_words = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i c23 = _mm256_set1_epi32(1 << 23), m24 = _mm256_set1_epi32(0xFFFFFF);
    for (int i = 0; i < TAMOK_N; i += 8) {
        const __m256i a = vec::load(res1->coeffs + i);
        const __m256i a1 = vec::to_residue(a, p1);
        const __m256i d = _mm256_sub_epi32(vec::load(res2->coeffs + i), a1);
        // mont_mul_pre rather than mont_mul_bcast: t by two 32 x 32 multiplies
        // (odd(g), odd(gq) hoisted) instead of mullo, the same words.
        __m256i u = vec::mont_mul_pre(d, g, gq, p2);
        u = vec::to_residue(u, p2);
        // X0 in 64 bits, even and odd lanes; X0 < P < 2^60.
        const __m256i xe = _mm256_add_epi64(_mm256_mul_epu32(u, p1), _mm256_and_si256(a1, low_words));
        const __m256i xo = _mm256_add_epi64(_mm256_mul_epu32(vec::odd(u), p1), vec::odd(a1));
        const __m256i over = _mm256_blend_epi32(_mm256_cmpgt_epi64(xe, half), _mm256_cmpgt_epi64(xo, half), 0xAA);
        const __m256i x0 = _mm256_blend_epi32(xe, _mm256_slli_epi64(xo, 32), 0xAA);
        const __m256i x = _mm256_sub_epi32(x0, _mm256_and_si256(over, plow));
        vec::store(r->coeffs + i, _mm256_sub_epi32(_mm256_and_si256(_mm256_add_epi32(x, c23), m24), c23));
    }
}

}  // namespace tamok::avx2
#endif
