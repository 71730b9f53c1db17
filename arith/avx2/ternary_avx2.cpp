// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 row sums of a ternary product: the accumulators of one block of
// 64 output coefficients stay in eight registers while every row is added.
#include "arith/ternary_mul.h"

#if TAMOK_HAVE_AVX2

#include <immintrin.h>

namespace tamok::ternary_detail {

TAMOK_TARGET_AVX2 void mul_rows_avx2(int32_t* r, const ternary_support& c, const int32_t* ext) {
    constexpr int V = kBlock / 8;
    for (int k0 = 0; k0 < TAMOK_N; k0 += kBlock) {
        __m256i acc[V];
        for (auto& a : acc) a = _mm256_setzero_si256();
        for (int t = 0; t < c.plus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) {
                acc[v] = _mm256_add_epi32(acc[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * v)));
            }
        }
        for (int t = c.plus; t < c.plus + c.minus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) {
                acc[v] = _mm256_sub_epi32(acc[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * v)));
            }
        }
        for (int v = 0; v < V; ++v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + k0 + 8 * v), acc[v]);
    }
}
}  // namespace tamok::ternary_detail

#endif  // TAMOK_HAVE_AVX2
