// SPDX-License-Identifier: Apache-2.0 OR MIT
// Eight SM3 compressions side by side: 32-bit slot l of every ymm register
// belongs to lane l. The round structure is the single-lane one (auxfunc.cpp)
// with each word operation applied to eight words at once.
#include "utils/sm3x8.h"

#if TAMOK_HAVE_AVX2

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/avx2.h"

namespace tamok::sm3::detail {
namespace {

constexpr const std::array<uint32_t, 64>& kTj = kRoundConstants;

#define TAMOK_X8_INLINE TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline

template <int N>
TAMOK_X8_INLINE __m256i rotl(__m256i x) {
    static_assert(N > 0 && N < 32);
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

// x <<< 8 as one byte shuffle, which runs on a different port than the shifts.
TAMOK_X8_INLINE __m256i rotl8(__m256i x) {
    const __m256i m = _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14,  //
                                       3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
    return _mm256_shuffle_epi8(x, m);
}

TAMOK_X8_INLINE __m256i xor3(__m256i a, __m256i b, __m256i c) {
    return _mm256_xor_si256(_mm256_xor_si256(a, b), c);
}

// P0(x) = x ^ (x <<< 9) ^ (x <<< 17) = x ^ ((x ^ (x <<< 8)) <<< 9), and
// P1(x) = x ^ (x <<< 15) ^ (x <<< 23) = x ^ ((x ^ (x <<< 8)) <<< 15):
// one shift pair instead of two.
TAMOK_X8_INLINE __m256i p0(__m256i x) { return _mm256_xor_si256(x, rotl<9>(_mm256_xor_si256(x, rotl8(x)))); }
TAMOK_X8_INLINE __m256i p1(__m256i x) { return _mm256_xor_si256(x, rotl<15>(_mm256_xor_si256(x, rotl8(x)))); }

TAMOK_X8_INLINE __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }

// Words k0 .. k0+7 of the eight blocks, big-endian, as W[k0 .. k0+7] with
// lane l in slot l.
TAMOK_X8_INLINE void load_words(__m256i w[8], const uint8_t* const p[8], int byte_offset) {
    const __m256i bswap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    for (int l = 0; l < 8; ++l) {
        w[l] = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[l] + byte_offset)), bswap);
    }
    tamok::avx2::transpose8(w);
}

// Round J with the register renaming of the single-lane round<J>: writes
// d := TT1 and h := P0(TT2), rotates b and f in place. w holds W_0 .. W_67,
// expanded before the rounds: with eight state registers live, a 16-word
// window in registers would spill anyway, and the expansion run ahead is
// about 5 % faster here.
template <int J>
TAMOK_X8_INLINE void round(__m256i a, __m256i& b, __m256i c, __m256i& d, __m256i e, __m256i& f, __m256i g,
                           __m256i& h, __m256i* w) {
    const __m256i wj = w[J];
    const __m256i wj4 = w[J + 4];
    const __m256i a12 = rotl<12>(a);
    const __m256i ss1 =
        rotl<7>(add(add(a12, _mm256_set1_epi32(static_cast<int>(kTj[static_cast<std::size_t>(J)]))), e));
    const __m256i ss2 = _mm256_xor_si256(ss1, a12);
    __m256i ff, gg;
    if constexpr (J < 16) {
        ff = xor3(a, b, c);
        gg = xor3(e, f, g);
    } else {
        ff = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(_mm256_or_si256(a, b), c));
        gg = _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(f, g), e), g);
    }
    d = add(add(ff, add(d, _mm256_xor_si256(wj, wj4))), ss2);
    h = p0(add(add(gg, add(h, wj)), ss1));
    b = rotl<9>(b);
    f = rotl<19>(f);
}

template <int J>
TAMOK_X8_INLINE void four_rounds(__m256i& a, __m256i& b, __m256i& c, __m256i& d, __m256i& e, __m256i& f,
                                 __m256i& g, __m256i& h, __m256i* w) {
    round<J>(a, b, c, d, e, f, g, h, w);
    round<J + 1>(d, a, b, c, h, e, f, g, w);
    round<J + 2>(c, d, a, b, g, h, e, f, w);
    round<J + 3>(b, c, d, a, f, g, h, e, w);
}

template <std::size_t... I>
TAMOK_X8_INLINE void all_rounds(__m256i& a, __m256i& b, __m256i& c, __m256i& d, __m256i& e, __m256i& f,
                                __m256i& g, __m256i& h, __m256i* w, std::index_sequence<I...>) {
    (four_rounds<static_cast<int>(4 * I)>(a, b, c, d, e, f, g, h, w), ...);
}

#undef TAMOK_X8_INLINE

}  // namespace

TAMOK_TARGET_AVX2 void compress_x8_avx2(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes,
                                        uint64_t nblocks) {
    // Lanes without data repeat lane 0: they read only memory that lane 0
    // reads and their results are dropped.
    const uint8_t* p[8];
    __m256i s[8];
    for (int l = 0; l < 8; ++l) {
        const int src = l < lanes ? l : 0;
        p[l] = blocks[src];
        s[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states[src]));
    }
    tamok::avx2::transpose8(s);
    __m256i a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (uint64_t i = 0; i < nblocks; ++i) {
        __m256i w[68];
        load_words(w, p, 0);
        load_words(w + 8, p, 32);
        for (int n = 16; n < 68; ++n) {
            w[n] = xor3(p1(xor3(w[n - 16], w[n - 9], rotl<15>(w[n - 3]))), rotl<7>(w[n - 13]), w[n - 6]);
        }
        const __m256i a0 = a, b0 = b, c0 = c, d0 = d, e0 = e, f0 = f, g0 = g, h0 = h;
        all_rounds(a, b, c, d, e, f, g, h, w, std::make_index_sequence<16>{});
        a = _mm256_xor_si256(a, a0), b = _mm256_xor_si256(b, b0);
        c = _mm256_xor_si256(c, c0), d = _mm256_xor_si256(d, d0);
        e = _mm256_xor_si256(e, e0), f = _mm256_xor_si256(f, f0);
        g = _mm256_xor_si256(g, g0), h = _mm256_xor_si256(h, h0);
        for (auto& q : p) q += 64;
    }
    s[0] = a, s[1] = b, s[2] = c, s[3] = d, s[4] = e, s[5] = f, s[6] = g, s[7] = h;
    tamok::avx2::transpose8(s);
    for (int l = 0; l < lanes; ++l) _mm256_storeu_si256(reinterpret_cast<__m256i*>(states[l]), s[l]);
}

}  // namespace tamok::sm3::detail

#endif  // TAMOK_HAVE_AVX2
