// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX-512 twin of key generation's rounding pass: the AVX2 kernel's
// operations sixteen coefficients a step. CT: lane-wise arithmetic only.

// gcc 12 reports the placeholder vector inside its own AVX-512 intrinsics
// as uninitialised once they are inlined (see encode.cpp).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "native/x86_64/avx512/kernels.h"

#if TAMOK_HAVE_AVX512
#include <immintrin.h>

namespace tamok::avx512 {

TAMOK_TARGET_AVX512 void round_split(poly* e, poly* t0, poly* t1, const poly* x, int32_t log_q, int32_t log_p,
                                     int32_t d) {
    const int32_t s = log_q - log_p;
    const __m128i vs = _mm_cvtsi32_si128(s), vd = _mm_cvtsi32_si128(d);
    const __m512i half = _mm512_set1_epi32(static_cast<int>(1u << (s - 1)));
    const __m512i b_mask = _mm512_set1_epi32(static_cast<int>((1u << log_p) - 1u));
    const __m512i d_half = _mm512_set1_epi32(static_cast<int>(1u << (d - 1)));
    const __m512i d_mask = _mm512_set1_epi32(static_cast<int>((1u << d) - 1u));
    for (int i = 0; i < TAMOK_N; i += 16) {
        const __m512i v = _mm512_loadu_si512(x->coeffs + i);
        const __m512i b = _mm512_and_si512(_mm512_srl_epi32(_mm512_add_epi32(v, half), vs), b_mask);
        const __m512i lo = _mm512_sub_epi32(_mm512_and_si512(_mm512_add_epi32(b, d_half), d_mask), d_half);
        _mm512_storeu_si512(e->coeffs + i, _mm512_sub_epi32(v, _mm512_sll_epi32(b, vs)));
        _mm512_storeu_si512(t0->coeffs + i, lo);
        _mm512_storeu_si512(t1->coeffs + i, _mm512_srl_epi32(_mm512_sub_epi32(b, lo), vd));
    }
}

}  // namespace tamok::avx512
#endif
