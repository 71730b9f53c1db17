// SPDX-License-Identifier: Apache-2.0 OR MIT
// Eight or sixteen SM3 compressions side by side: 32-bit slot l of every ymm
// register of a set of eight lanes belongs to lane l of that set. The round
// structure is the single-lane one (native/portable/sm3_rounds.h) with each word operation
// applied to eight words at once.
#include "native/x86_64/avx2/kernels.h"

#if TAMOK_HAVE_AVX2

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/avx2.h"
#include "native/x86_64/sm3_lanes_io.h"

namespace tamok::avx2 {

namespace {

constexpr const std::array<uint32_t, 64>& kTj = sm3::kRoundConstants;

// UBSan has nothing to check in these kernels (vector intrinsics on
// unsigned words, constant shift counts), but instrumenting the unrolled
// rounds of two sets multiplies their compile time many times over; ASan
// still covers their loads and stores.
#define TAMOK_X8_NO_UBSAN __attribute__((no_sanitize("undefined")))
#define TAMOK_X8_INLINE TAMOK_TARGET_AVX2 [[gnu::always_inline]] TAMOK_X8_NO_UBSAN inline

// S sets of eight lanes, word operations applied to every set. One round
// is a chain of about nine dependent operations on the eight-lane words, so
// a single set leaves most of the core idle; two sets run their independent
// chains side by side (bench_hash: BM_Sm3CompressX16/1 against two steps of
// BM_Sm3CompressX8/1/8).
template <int S>
struct lanes_of {
    __m256i v[static_cast<std::size_t>(S)];
};

template <int S>
TAMOK_X8_INLINE lanes_of<S> operator^(lanes_of<S> a, lanes_of<S> b) {
    for (int i = 0; i < S; ++i) a.v[i] = _mm256_xor_si256(a.v[i], b.v[i]);
    return a;
}
template <int S>
TAMOK_X8_INLINE lanes_of<S> operator&(lanes_of<S> a, lanes_of<S> b) {
    for (int i = 0; i < S; ++i) a.v[i] = _mm256_and_si256(a.v[i], b.v[i]);
    return a;
}
template <int S>
TAMOK_X8_INLINE lanes_of<S> operator|(lanes_of<S> a, lanes_of<S> b) {
    for (int i = 0; i < S; ++i) a.v[i] = _mm256_or_si256(a.v[i], b.v[i]);
    return a;
}
template <int S>
TAMOK_X8_INLINE lanes_of<S> operator+(lanes_of<S> a, lanes_of<S> b) {
    for (int i = 0; i < S; ++i) a.v[i] = _mm256_add_epi32(a.v[i], b.v[i]);
    return a;
}

template <int N, int S>
TAMOK_X8_INLINE lanes_of<S> rotl(lanes_of<S> x) {
    static_assert(N > 0 && N < 32);
    for (int i = 0; i < S; ++i) x.v[i] = _mm256_or_si256(_mm256_slli_epi32(x.v[i], N), _mm256_srli_epi32(x.v[i], 32 - N));
    return x;
}

// x <<< 8 as one byte shuffle, which runs on a different port than the shifts.
template <int S>
TAMOK_X8_INLINE lanes_of<S> rotl8(lanes_of<S> x) {
    const __m256i m = _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14,  //
                                       3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
    for (int i = 0; i < S; ++i) x.v[i] = _mm256_shuffle_epi8(x.v[i], m);
    return x;
}

template <int S>
TAMOK_X8_INLINE lanes_of<S> splat(uint32_t c) {
    lanes_of<S> x;
    for (int i = 0; i < S; ++i) x.v[i] = _mm256_set1_epi32(static_cast<int>(c));
    return x;
}

// P0(x) = x ^ (x <<< 9) ^ (x <<< 17) = x ^ ((x ^ (x <<< 8)) <<< 9), and
// P1(x) = x ^ (x <<< 15) ^ (x <<< 23) = x ^ ((x ^ (x <<< 8)) <<< 15):
// one shift pair instead of two.
template <int S>
TAMOK_X8_INLINE lanes_of<S> p0(lanes_of<S> x) {
    return x ^ rotl<9>(x ^ rotl8(x));
}
template <int S>
TAMOK_X8_INLINE lanes_of<S> p1(lanes_of<S> x) {
    return x ^ rotl<15>(x ^ rotl8(x));
}

// Words k0 .. k0+7 of the eight blocks p[0..7], big-endian, as W[k0 .. k0+7]
// with lane l in slot l.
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
// expanded before the rounds: with the state registers live, a 16-word
// window in registers would spill anyway, and the expansion run ahead is
// about 5 % faster here.
template <int J, int S>
TAMOK_X8_INLINE void round(lanes_of<S> a, lanes_of<S>& b, lanes_of<S> c, lanes_of<S>& d, lanes_of<S> e,
                           lanes_of<S>& f, lanes_of<S> g, lanes_of<S>& h, const lanes_of<S>* w) {
    const lanes_of<S> wj = w[J];
    const lanes_of<S> a12 = rotl<12>(a);
    const lanes_of<S> ss1 = rotl<7>((a12 + splat<S>(kTj[static_cast<std::size_t>(J)])) + e);
    const lanes_of<S> ss2 = ss1 ^ a12;
    lanes_of<S> ff, gg;
    if constexpr (J < 16) {
        ff = (a ^ b) ^ c;
        gg = (e ^ f) ^ g;
    } else {
        ff = (a & b) | ((a | b) & c);
        gg = ((f ^ g) & e) ^ g;
    }
    d = (ff + (d + (wj ^ w[J + 4]))) + ss2;
    h = p0((gg + (h + wj)) + ss1);
    b = rotl<9>(b);
    f = rotl<19>(f);
}

template <int J, int S>
TAMOK_X8_INLINE void four_rounds(lanes_of<S>& a, lanes_of<S>& b, lanes_of<S>& c, lanes_of<S>& d, lanes_of<S>& e,
                                 lanes_of<S>& f, lanes_of<S>& g, lanes_of<S>& h, const lanes_of<S>* w) {
    round<J>(a, b, c, d, e, f, g, h, w);
    round<J + 1>(d, a, b, c, h, e, f, g, w);
    round<J + 2>(c, d, a, b, g, h, e, f, w);
    round<J + 3>(b, c, d, a, f, g, h, e, w);
}

template <int S, std::size_t... I>
TAMOK_X8_INLINE void all_rounds(lanes_of<S>* s, const lanes_of<S>* w, std::index_sequence<I...>) {
    (four_rounds<static_cast<int>(4 * I)>(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], w), ...);
}

// Up to 8 S lanes: lane l of set i is slot l of set i's registers. Lanes
// without data repeat lane 0: they read only memory that lane 0 reads and
// their results are dropped.
template <int S, class States>
TAMOK_X8_INLINE void compress_sets(const States& io, const uint8_t* const* blocks, int lanes, uint64_t nblocks) {
    const uint8_t* p[static_cast<std::size_t>(8 * S)];
    lanes_of<S> s[8];  // s[k].v[i]: state word k of the eight lanes of set i
    for (int i = 0; i < S; ++i) {
        __m256i t[8];
        for (int l = 0; l < 8; ++l) {
            const int src = 8 * i + l < lanes ? 8 * i + l : 0;
            p[8 * i + l] = blocks[src];
            t[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(io.in(src)));
        }
        tamok::avx2::transpose8(t);
        for (int k = 0; k < 8; ++k) s[k].v[i] = t[k];
    }
    for (uint64_t n = 0; n < nblocks; ++n) {
        lanes_of<S> w[68];
        for (int i = 0; i < S; ++i) {
            __m256i t[8];
            for (int half = 0; half < 2; ++half) {
                load_words(t, p + 8 * i, 32 * half);
                for (int k = 0; k < 8; ++k) w[8 * half + k].v[i] = t[k];
            }
        }
        for (int j = 16; j < 68; ++j) {
            w[j] = (p1((w[j - 16] ^ w[j - 9]) ^ rotl<15>(w[j - 3])) ^ rotl<7>(w[j - 13])) ^ w[j - 6];
        }
        lanes_of<S> s0[8];
        for (int k = 0; k < 8; ++k) s0[k] = s[k];
        all_rounds<S>(s, w, std::make_index_sequence<16>{});
        for (int k = 0; k < 8; ++k) s[k] = s[k] ^ s0[k];
        for (auto& q : p) q += 64;
    }
    for (int i = 0; i < S; ++i) {
        __m256i t[8];
        for (int k = 0; k < 8; ++k) t[k] = s[k].v[i];
        tamok::avx2::transpose8(t);
        for (int l = 0; l < 8 && 8 * i + l < lanes; ++l) io.out(8 * i + l, t[l]);
    }
}

#undef TAMOK_X8_INLINE

}  // namespace

TAMOK_TARGET_AVX2 TAMOK_X8_NO_UBSAN void sm3_compress_x8(uint32_t (*states)[8], const uint8_t* const* blocks,
                                                          int lanes, uint64_t nblocks) {
    compress_sets<1>(x86_64::states_in_place{states}, blocks, lanes, nblocks);
}

TAMOK_TARGET_AVX2 TAMOK_X8_NO_UBSAN void sm3_compress_x16(uint32_t (*states)[8], const uint8_t* const* blocks,
                                                           int lanes, uint64_t nblocks) {
    compress_sets<2>(x86_64::states_in_place{states}, blocks, lanes, nblocks);
}

TAMOK_TARGET_AVX2 TAMOK_X8_NO_UBSAN void sm3_compress_digests(const uint32_t* const* h0,
                                                               const uint8_t* const* blocks, int lanes,
                                                               uint64_t nblocks, uint8_t* const* digests) {
    if (lanes > sm3::kLanes) {
        compress_sets<2>(x86_64::states_to_digests{h0, digests}, blocks, lanes, nblocks);
    } else {
        compress_sets<1>(x86_64::states_to_digests{h0, digests}, blocks, lanes, nblocks);
    }
}

#undef TAMOK_X8_NO_UBSAN

}  // namespace tamok::avx2

#endif  // TAMOK_HAVE_AVX2
