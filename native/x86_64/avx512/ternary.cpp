// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX-512 row sums of a ternary product: the accumulators of one block of
// 128 output coefficients stay in eight zmm registers while every row is
// added, so that a row costs eight loads and eight adds per block and each
// position of the support is read once per 128 outputs (the AVX2 kernel:
// sixteen loads of 32 bytes per 128 outputs, and each position twice).
//
// The 16-bit rows: 256 outputs per pass, so each position is read once per
// 256 and a row costs eight loads per 256 outputs.
//
// CT: as the portable loop, the positions (public) choose the rows' addresses;
// the values (x may be secret) only go through adds and subtracts.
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

namespace tamok::avx512 {

namespace {

// Lane-wise adds and subtracts of 16-bit (Narrow) or 32-bit words.
template <bool Narrow>
TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline __m512i add(__m512i a, __m512i b) {
    if constexpr (Narrow) return _mm512_add_epi16(a, b);
    return _mm512_add_epi32(a, b);
}
template <bool Narrow>
TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline __m512i sub(__m512i a, __m512i b) {
    if constexpr (Narrow) return _mm512_sub_epi16(a, b);
    return _mm512_sub_epi32(a, b);
}

// The sums of one block of 8 registers' worth of outputs (128 of 32 bits or
// 256 of 16 bits) stay in eight registers while every row is added; W is
// the word: int32_t (adds of 16 lanes, stored as they are) or int16_t (adds
// of 32 lanes, each register sign-extended into two of sixteen words).
template <class W>
TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline void rows(int32_t* r, const ternary_support& c, const W* ext) {
    constexpr bool narrow = sizeof(W) == 2;
    constexpr int kLanes = 64 / static_cast<int>(sizeof(W));
    constexpr int V = 8;
    constexpr int kRowBlock = V * kLanes;
    static_assert(TAMOK_N % kRowBlock == 0);
    for (int k0 = 0; k0 < TAMOK_N; k0 += kRowBlock) {
        __m512i acc[V];
        for (auto& a : acc) a = _mm512_setzero_si512();
        for (int t = 0; t < c.plus; ++t) {
            const W* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) acc[v] = add<narrow>(acc[v], _mm512_loadu_si512(row + kLanes * v));
        }
        for (int t = c.plus; t < c.plus + c.minus; ++t) {
            const W* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) acc[v] = sub<narrow>(acc[v], _mm512_loadu_si512(row + kLanes * v));
        }
        for (int v = 0; v < V; ++v) {
            int32_t* out = r + k0 + kLanes * v;
            if constexpr (narrow) {
                _mm512_storeu_si512(out, _mm512_cvtepi16_epi32(_mm512_castsi512_si256(acc[v])));
                _mm512_storeu_si512(out + 16, _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(acc[v], 1)));
            } else {
                _mm512_storeu_si512(out, acc[v]);
            }
        }
    }
}

}  // namespace

TAMOK_TARGET_AVX512 void ternary_rows(int32_t* r, const ternary_support& c, const int32_t* ext) { rows(r, c, ext); }

TAMOK_TARGET_AVX512 void ternary_rows16(int32_t* r, const ternary_support& c, const int16_t* ext) { rows(r, c, ext); }

// Sixteen coefficients to two mask registers per compare pair, four of
// each to a mask word.
TAMOK_TARGET_AVX512 void ternary_masks(const poly* c, uint64_t* plus, uint64_t* minus) {
    const __m512i one = _mm512_set1_epi32(1), minus_one = _mm512_set1_epi32(-1);
    for (int w = 0; w < ternary_detail::kMaskWords; ++w) {
        uint64_t p = 0, m = 0;
        for (int q = 0; q < 4; ++q) {
            const __m512i v = _mm512_loadu_si512(c->coeffs + 64 * w + 16 * q);
            p |= static_cast<uint64_t>(_mm512_cmpeq_epi32_mask(v, one)) << (16 * q);
            m |= static_cast<uint64_t>(_mm512_cmpeq_epi32_mask(v, minus_one)) << (16 * q);
        }
        plus[w] = p;
        minus[w] = m;
    }
}

}  // namespace tamok::avx512

#endif  // TAMOK_HAVE_AVX512
