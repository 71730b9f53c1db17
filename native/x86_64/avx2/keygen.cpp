// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 twin of key generation's rounding pass: lane by lane the portable
// loop's operations, eight coefficients a step. CT: lane-wise arithmetic
// only; the addresses depend on nothing but the index.
#include "native/x86_64/avx2/kernels.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>

namespace tamok::avx2 {

TAMOK_TARGET_AVX2 void round_split(poly* e, poly* t0, poly* t1, const poly* x, int32_t log_q, int32_t log_p,
                                   int32_t d) {
    const int32_t s = log_q - log_p;
    const __m128i vs = _mm_cvtsi32_si128(s), vd = _mm_cvtsi32_si128(d);
    const __m256i half = _mm256_set1_epi32(static_cast<int>(1u << (s - 1)));
    const __m256i b_mask = _mm256_set1_epi32(static_cast<int>((1u << log_p) - 1u));
    const __m256i d_half = _mm256_set1_epi32(static_cast<int>(1u << (d - 1)));
    const __m256i d_mask = _mm256_set1_epi32(static_cast<int>((1u << d) - 1u));
    for (int i = 0; i < TAMOK_N; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x->coeffs + i));
        const __m256i b = _mm256_and_si256(_mm256_srl_epi32(_mm256_add_epi32(v, half), vs), b_mask);
        const __m256i lo = _mm256_sub_epi32(_mm256_and_si256(_mm256_add_epi32(b, d_half), d_mask), d_half);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(e->coeffs + i), _mm256_sub_epi32(v, _mm256_sll_epi32(b, vs)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t0->coeffs + i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t1->coeffs + i), _mm256_srl_epi32(_mm256_sub_epi32(b, lo), vd));
    }
}

}  // namespace tamok::avx2
#endif
