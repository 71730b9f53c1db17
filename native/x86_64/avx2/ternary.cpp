// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 row sums of a ternary product: the accumulators of one block of
// 64 output coefficients stay in eight registers while every row is added.
#include "native/x86_64/avx2/kernels.h"

#if TAMOK_HAVE_AVX2

#include <immintrin.h>

namespace tamok::avx2 {

using ternary_detail::kBlock;
using ternary_detail::kMaskWords;

namespace {

// Lane-wise adds and subtracts of 16-bit (Narrow) or 32-bit words.
template <bool Narrow>
TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline __m256i add(__m256i a, __m256i b) {
    if constexpr (Narrow) return _mm256_add_epi16(a, b);
    return _mm256_add_epi32(a, b);
}
template <bool Narrow>
TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline __m256i sub(__m256i a, __m256i b) {
    if constexpr (Narrow) return _mm256_sub_epi16(a, b);
    return _mm256_sub_epi32(a, b);
}

// The sums of one block (64 outputs of 32 bits, or 128 of 16 bits) stay in
// eight registers while every row is added; W is the word: int32_t, or
// int16_t, each register then sign-extended into two of eight words.
template <class W>
TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void rows(int32_t* r, const ternary_support& c, const W* ext) {
    constexpr bool narrow = sizeof(W) == 2;
    constexpr int kLanes = 32 / static_cast<int>(sizeof(W));
    constexpr int V = 8;
    constexpr int kRowBlock = V * kLanes;
    static_assert(narrow || kRowBlock == kBlock);
    static_assert(TAMOK_N % kRowBlock == 0);
    for (int k0 = 0; k0 < TAMOK_N; k0 += kRowBlock) {
        __m256i acc[V];
        for (auto& a : acc) a = _mm256_setzero_si256();
        for (int t = 0; t < c.plus; ++t) {
            const W* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) acc[v] = add<narrow>(acc[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + kLanes * v)));
        }
        for (int t = c.plus; t < c.plus + c.minus; ++t) {
            const W* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) acc[v] = sub<narrow>(acc[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + kLanes * v)));
        }
        for (int v = 0; v < V; ++v) {
            auto* out = reinterpret_cast<__m256i*>(r + k0 + kLanes * v);
            if constexpr (narrow) {
                _mm256_storeu_si256(out, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(acc[v])));
                _mm256_storeu_si256(out + 1, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(acc[v], 1)));
            } else {
                _mm256_storeu_si256(out, acc[v]);
            }
        }
    }
}

}  // namespace

TAMOK_TARGET_AVX2 void ternary_rows(int32_t* r, const ternary_support& c, const int32_t* ext) { rows(r, c, ext); }

TAMOK_TARGET_AVX2 void ternary_rows16(int32_t* r, const ternary_support& c, const int16_t* ext) { rows(r, c, ext); }

// Eight comparisons to a movemask byte, eight bytes to a mask word.
TAMOK_TARGET_AVX2 void ternary_masks(const poly* c, uint64_t* plus, uint64_t* minus) {
    const __m256i one = _mm256_set1_epi32(1), minus_one = _mm256_set1_epi32(-1);
    for (int w = 0; w < kMaskWords; ++w) {
        uint64_t p = 0, m = 0;
        for (int b = 0; b < 8; ++b) {
            const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(c->coeffs + 64 * w + 8 * b));
            const auto pb = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, one))));
            const auto mb =
                static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, minus_one))));
            p |= static_cast<uint64_t>(pb) << (8 * b);
            m |= static_cast<uint64_t>(mb) << (8 * b);
        }
        plus[w] = p;
        minus[w] = m;
    }
}

}  // namespace tamok::avx2

#endif  // TAMOK_HAVE_AVX2
