// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX-512 twins of the pointwise kernels of the transform domain and of the
// CRT of one poly. Lane by lane the same operations as the portable loops.

// gcc 12 reports the self-initialised placeholder vector inside its own
// AVX-512 intrinsics (_mm512_undefined_*) as uninitialised once they are
// inlined; the diagnostic points into immintrin.h, so it is silenced before
// that header is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "native/x86_64/avx512/kernels.h"

#if TAMOK_HAVE_AVX512
#include <immintrin.h>

#include "native/x86_64/avx512/vec.h"
#include "native/modarith.h"
#include "native/types.h"

namespace tamok::avx512 {

// Domain: |a[i] b[i]| < 2^31 p.  Range: (-p, p).
TAMOK_TARGET_AVX512 void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv) {
    const __m512i vp = _mm512_set1_epi32(p), vpinv = _mm512_set1_epi32(pinv);
    for (int i = 0; i < TAMOK_N; i += 16)
        vec::store(c->coeffs + i, vec::mont_mul(vec::load(a->coeffs + i), vec::load(b->coeffs + i), vp, vpinv));
}

// Domain: [-p, p).  Range: [-p, p).
TAMOK_TARGET_AVX512 void poly_add32(poly* c, const poly* a, const poly* b, int32_t p) {
    const __m512i vp = _mm512_set1_epi32(p);
    for (int i = 0; i < TAMOK_N; i += 16) {
        const __m512i s = _mm512_add_epi32(vec::load(a->coeffs + i), vec::load(b->coeffs + i));
        vec::store(c->coeffs + i, vec::cond_reduce(s, vp));
    }
}

// Domain: [-p, p).  Range: [-p, p).
TAMOK_TARGET_AVX512 void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p) {
    const __m512i vp = _mm512_set1_epi32(p);
    for (int i = 0; i < TAMOK_N; i += 16) {
        const __m512i d = _mm512_sub_epi32(vec::load(a->coeffs + i), vec::load(b->coeffs + i));
        vec::store(c->coeffs + i, vec::cond_reduce(d, vp));
    }
}

// Domain: [-p, p).  Range: [-(p-1)/2, (p+1)/2].
TAMOK_TARGET_AVX512 void poly_conditional_final_reduce32(poly* a, int32_t p) {
    const int32_t h = (p - 1) / 2;
    const __m512i vp = _mm512_set1_epi32(p), vc = _mm512_set1_epi32(h), vc1 = _mm512_set1_epi32(1 - h);
    for (int i = 0; i < TAMOK_N; i += 16)
        vec::store(a->coeffs + i, vec::cond_final_reduce(vec::load(a->coeffs + i), vp, vc, vc1));
}

// Domain: x, twist in [-p, p).  Range: (-p, p).
TAMOK_TARGET_AVX512 void poly_twist32(poly* x, const int32_t* twist, int32_t p, int32_t pinv) {
    const __m512i vp = _mm512_set1_epi32(p), vpinv = _mm512_set1_epi32(pinv);
    for (int i = 0; i < TAMOK_N; i += 16)
        vec::store(x->coeffs + i, vec::mont_mul(vec::load(x->coeffs + i), vec::load(twist + i), vp, vpinv));
}

// Domain: acc in [-p, p), |x[i] y[i]| < 2^31 p.  Range: [-p, p).
TAMOK_TARGET_AVX512 void poly_mul_acc32(poly* acc, const poly* x, const poly* y, int32_t p, int32_t pinv) {
    const __m512i vp = _mm512_set1_epi32(p), vpinv = _mm512_set1_epi32(pinv);
    for (int i = 0; i < TAMOK_N; i += 16) {
        const __m512i m = vec::mont_mul(vec::load(x->coeffs + i), vec::load(y->coeffs + i), vp, vpinv);
        vec::store(acc->coeffs + i, vec::cond_reduce(_mm512_add_epi32(vec::load(acc->coeffs + i), m), vp));
    }
}

namespace {

// Garner's form of the recombination, as the AVX2 poly_crt (see there): with
// r1' = r1 mod p1 and u = (r2 - r1') p1^-1 mod p2, X0 = r1' + p1 u in [0, P),
// X = X0 - P if X0 > (P + 1) / 2, centred modulo 2^24.
constexpr int32_t kGarner = static_cast<int32_t>(modarith::mulmod(
    modarith::invmod(TAMOK_NTT_P1 % TAMOK_NTT_P2, TAMOK_NTT_P2), TAMOK_NTT_R_MOD_P2, TAMOK_NTT_P2));
constexpr int32_t kGarnerQ =
    static_cast<int32_t>(static_cast<uint32_t>(kGarner) * static_cast<uint32_t>(TAMOK_NTT_NEG_P2_INV));
static_assert(modarith::mulmod(kGarner, TAMOK_NTT_P1, TAMOK_NTT_P2) == TAMOK_NTT_R_MOD_P2);
constexpr int64_t kHalfUp = (p1p2 + 1) / 2;

}  // namespace

// Domain: res1 in (-p1, p1), res2 in (-p2, p2).  Range: [-2^23, 2^23 - 1].
TAMOK_TARGET_AVX512 void poly_crt(poly* r, const poly* res1, const poly* res2) {
    const __m512i p1 = _mm512_set1_epi32(TAMOK_NTT_P1), p2 = _mm512_set1_epi32(TAMOK_NTT_P2);
    const __m512i g = _mm512_set1_epi32(kGarner), gq = _mm512_set1_epi32(kGarnerQ);
    const __m512i half = _mm512_set1_epi64(kHalfUp), pp = _mm512_set1_epi64(p1p2);
    const __m512i low_words = _mm512_set1_epi64(0xFFFFFFFF);
    const __m512i c23 = _mm512_set1_epi32(1 << 23), m24 = _mm512_set1_epi32(0xFFFFFF);
    for (int i = 0; i < TAMOK_N; i += 16) {
        const __m512i a = vec::load(res1->coeffs + i);
        const __m512i a1 = vec::to_residue(a, p1);
        const __m512i d = _mm512_sub_epi32(vec::load(res2->coeffs + i), a1);
        const __m512i u = vec::to_residue(vec::mont_mul_bcast(d, g, gq, p2), p2);
        // X0 in 64 bits, even and odd lanes; X0 < P < 2^60.
        __m512i xe = _mm512_add_epi64(_mm512_mul_epu32(u, p1), _mm512_and_si512(a1, low_words));
        __m512i xo = _mm512_add_epi64(_mm512_mul_epu32(vec::odd(u), p1), vec::odd(a1));
        xe = _mm512_mask_sub_epi64(xe, _mm512_cmpgt_epi64_mask(xe, half), xe, pp);
        xo = _mm512_mask_sub_epi64(xo, _mm512_cmpgt_epi64_mask(xo, half), xo, pp);
        // Low words back in lane order: odd lanes take the low word of xo.
        const __m512i x = _mm512_mask_shuffle_epi32(xe, 0xAAAA, xo, static_cast<_MM_PERM_ENUM>(0xA0));
        vec::store(r->coeffs + i, _mm512_sub_epi32(_mm512_and_si512(_mm512_add_epi32(x, c23), m24), c23));
    }
}

}  // namespace tamok::avx512
#endif
