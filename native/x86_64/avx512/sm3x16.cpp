// SPDX-License-Identifier: Apache-2.0 OR MIT
// SM3 compressions side by side with the AVX-512 instructions: sixteen lanes
// in the 32-bit slots of the zmm registers, and eight in ymm registers with
// the same instructions (AVX-512VL). The round structure is the one of the
// AVX2 kernel (native/x86_64/avx2/sm3x8.cpp); rotates are single vprold instructions and
// every three-input Boolean function (XOR3, majority, choice) one vpternlogd.
//
// CT: as the other lane kernels, add-rotate-xor on 32-bit words only.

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

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/avx2.h"
#include "platform/avx512.h"
#include "native/x86_64/sm3_lanes_io.h"

namespace tamok::avx512 {

namespace {

constexpr const std::array<uint32_t, 64>& kTj = sm3::kRoundConstants;

// As for the AVX2 kernels: UBSan has nothing to check here (intrinsics on
// unsigned words, constant rotations), but instrumenting the unrolled rounds
// of two interleaved sets takes the compiler many minutes; ASan still covers
// the loads and stores.
#define TAMOK_X16_NO_UBSAN __attribute__((no_sanitize("undefined")))
#define TAMOK_X16_INLINE TAMOK_TARGET_AVX512 [[gnu::always_inline]] TAMOK_X16_NO_UBSAN inline

// vpternlogd truth tables: bit (x << 2 | y << 1 | z) of the immediate is
// f(x, y, z) for the operands in order.
constexpr int kXor3 = 0x96;    // x ^ y ^ z
constexpr int kMaj = 0xE8;     // (x & y) | (x & z) | (y & z)
constexpr int kChoose = 0xCA;  // x ? y : z, bit by bit

// The word operations on 16 lanes (zmm) and on 8 lanes (ymm).
struct Zmm {
    using V = __m512i;
    static constexpr int kWidth = 16;
    static constexpr int kWordSlots = 36;  // the words formed between the rounds
    template <int N>
    TAMOK_X16_INLINE static V rotl(V x) {
        return _mm512_rol_epi32(x, N);
    }
    template <int Imm>
    TAMOK_X16_INLINE static V tern(V a, V b, V c) {
        return _mm512_ternarylogic_epi32(a, b, c, Imm);
    }
    TAMOK_X16_INLINE static V add(V a, V b) { return _mm512_add_epi32(a, b); }
    TAMOK_X16_INLINE static V bxor(V a, V b) { return _mm512_xor_si512(a, b); }
    TAMOK_X16_INLINE static V set1(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
};

// S sets of sixteen lanes, every word operation applied to each set: the
// sets' rounds are independent chains, so that S of them hide the latency
// of a round's chain of dependent operations that one set leaves exposed.
template <std::size_t S>
struct zmm_sets {
    __m512i v[S];
};
template <std::size_t S>
struct ZmmSets {
    using V = zmm_sets<S>;
    static constexpr int kWidth = 16 * static_cast<int>(S);
    // Two sets run fastest with every word formed before the rounds.
    static constexpr int kWordSlots = 68;
    template <int N>
    TAMOK_X16_INLINE static V rotl(V x) {
        for (auto& r : x.v) r = _mm512_rol_epi32(r, N);
        return x;
    }
    template <int Imm>
    TAMOK_X16_INLINE static V tern(V a, V b, V c) {
        for (std::size_t i = 0; i < S; ++i) a.v[i] = _mm512_ternarylogic_epi32(a.v[i], b.v[i], c.v[i], Imm);
        return a;
    }
    TAMOK_X16_INLINE static V add(V a, V b) {
        for (std::size_t i = 0; i < S; ++i) a.v[i] = _mm512_add_epi32(a.v[i], b.v[i]);
        return a;
    }
    TAMOK_X16_INLINE static V bxor(V a, V b) {
        for (std::size_t i = 0; i < S; ++i) a.v[i] = _mm512_xor_si512(a.v[i], b.v[i]);
        return a;
    }
    TAMOK_X16_INLINE static V set1(uint32_t x) {
        V r;
        for (auto& v : r.v) v = _mm512_set1_epi32(static_cast<int>(x));
        return r;
    }
};

struct Ymm {
    using V = __m256i;
    static constexpr int kWidth = 8;
    static constexpr int kWordSlots = 36;  // the words formed between the rounds
    template <int N>
    TAMOK_X16_INLINE static V rotl(V x) {
        return _mm256_rol_epi32(x, N);
    }
    template <int Imm>
    TAMOK_X16_INLINE static V tern(V a, V b, V c) {
        return _mm256_ternarylogic_epi32(a, b, c, Imm);
    }
    TAMOK_X16_INLINE static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    TAMOK_X16_INLINE static V bxor(V a, V b) { return _mm256_xor_si256(a, b); }
    TAMOK_X16_INLINE static V set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
};

// Words k0 .. k0+7 of the blocks, big-endian, as W[k0 .. k0+7] with lane l in
// slot l.
TAMOK_X16_INLINE void load_words(__m512i w[8], const uint8_t* const p[16], int byte_offset) {
    const __m512i bswap = _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
    for (int l = 0; l < 8; ++l) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[l] + byte_offset));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[l + 8] + byte_offset));
        w[l] = _mm512_shuffle_epi8(_mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1), bswap);
    }
    tamok::avx512::transpose8_halves(w);
}
template <std::size_t S>
TAMOK_X16_INLINE void load_words(zmm_sets<S> w[8], const uint8_t* const* p, int byte_offset) {
    for (std::size_t i = 0; i < S; ++i) {
        __m512i t[8];
        load_words(t, p + 16 * i, byte_offset);
        for (int k = 0; k < 8; ++k) w[k].v[i] = t[k];
    }
}
TAMOK_X16_INLINE void load_words(__m256i w[8], const uint8_t* const p[8], int byte_offset) {
    const __m256i bswap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    for (int l = 0; l < 8; ++l) {
        w[l] = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[l] + byte_offset)), bswap);
    }
    tamok::avx2::transpose8(w);
}

// The eight chaining words of the lanes, word j in s[j] (lane l in slot l),
// and back. Lanes beyond the count repeat lane 0.
// The states through io (sm3_lanes_io.h): its lanes' starting states in,
// their results out.
template <class IO>
TAMOK_X16_INLINE void load_states(__m512i s[8], const IO& io, int lanes) {
    for (int l = 0; l < 8; ++l) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(io.in(l < lanes ? l : 0)));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(io.in(l + 8 < lanes ? l + 8 : 0)));
        s[l] = _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
    }
    tamok::avx512::transpose8_halves(s);
}
template <class IO>
TAMOK_X16_INLINE void store_states(__m512i s[8], const IO& io, int lanes) {
    tamok::avx512::transpose8_halves(s);
    for (int l = 0; l < 8 && l < lanes; ++l) io.out(l, _mm512_castsi512_si256(s[l]));
    for (int l = 8; l < lanes; ++l) io.out(l, _mm512_extracti64x4_epi64(s[l - 8], 1));
}
// Set i holds lanes 16 i .. 16 i + 15 (lane_offset), which see the lanes
// beyond the count as above.
template <class IO>
struct lanes_from {
    const IO& io;
    int first;
    TAMOK_X16_INLINE const uint32_t* in(int l) const { return io.in(first + l); }
    TAMOK_X16_INLINE void out(int l, __m256i v) const { io.out(first + l, v); }
};
template <std::size_t S, class IO>
TAMOK_X16_INLINE void load_states(zmm_sets<S> s[8], const IO& io, int lanes) {
    for (std::size_t i = 0; i < S; ++i) {
        __m512i t[8];
        // A set past the count repeats lane 0 in every slot.
        const int first = 16 * static_cast<int>(i);
        const int in_set = lanes - first;
        if (in_set > 0) {
            load_states(t, lanes_from<IO>{io, first}, in_set < 16 ? in_set : 16);
        } else {
            load_states(t, io, 1);
        }
        for (int k = 0; k < 8; ++k) s[k].v[i] = t[k];
    }
}
template <std::size_t S, class IO>
TAMOK_X16_INLINE void store_states(zmm_sets<S> s[8], const IO& io, int lanes) {
    for (std::size_t i = 0; i < S && 16 * static_cast<int>(i) < lanes; ++i) {
        __m512i t[8];
        for (int k = 0; k < 8; ++k) t[k] = s[k].v[i];
        const int first = 16 * static_cast<int>(i);
        store_states(t, lanes_from<IO>{io, first}, lanes - first < 16 ? lanes - first : 16);
    }
}
template <class IO>
TAMOK_X16_INLINE void load_states(__m256i s[8], const IO& io, int lanes) {
    for (int l = 0; l < 8; ++l) s[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(io.in(l < lanes ? l : 0)));
    tamok::avx2::transpose8(s);
}
template <class IO>
TAMOK_X16_INLINE void store_states(__m256i s[8], const IO& io, int lanes) {
    tamok::avx2::transpose8(s);
    for (int l = 0; l < lanes; ++l) io.out(l, s[l]);
}

// P0(x) = x ^ (x <<< 9) ^ (x <<< 17), P1(x) = x ^ (x <<< 15) ^ (x <<< 23).
template <class O>
TAMOK_X16_INLINE typename O::V p0(typename O::V x) {
    return O::template tern<kXor3>(x, O::template rotl<9>(x), O::template rotl<17>(x));
}
template <class O>
TAMOK_X16_INLINE typename O::V p1(typename O::V x) {
    return O::template tern<kXor3>(x, O::template rotl<15>(x), O::template rotl<23>(x));
}

// Round J with the register renaming of the single-lane round<J>: writes
// d := TT1 and h := P0(TT2), rotates b and f in place. w holds W_0 .. W_67.
// The message words W_0 .. W_67 live in O::kWordSlots slots. With 68, all of
// them are formed before the rounds. With 36, each group of four rounds
// first forms the words it is the first to read (W_J+4 .. W_J+7): W_j in
// slot j for j < 36, W_36 .. W_67 in slots 0 .. 31. W_j is read by rounds
// j - 4 and j and by the forming of W_j+3 .. W_j+16, so slot j - 36 is free
// when W_j is formed just before round j - 4 (W_j-36 was last read by round
// j - 36 and by W_j-20), and W_32 .. W_35 stay in their slots. The single
// sets run faster that way (a 16-lane step 257-267 ns against 308-311 ns,
// an 8-lane one 254-259 ns against 321 ns: BM_Sm3CompressX16/2/16,
// BM_Sm3Digests/2/16, BM_Sm3CompressX8/2/8) on about half the stack; two
// sets run slower (530-568 ns against 365-369 ns for 32 lanes), and so
// they do with their words formed in an unrolled sequence instead of a loop.
template <class O>
constexpr int kWordSlots = O::kWordSlots;
template <class O>
constexpr int slot(int j) { return j < kWordSlots<O> ? j : j - kWordSlots<O>; }

template <class O, int J>
TAMOK_X16_INLINE void round(typename O::V a, typename O::V& b, typename O::V c, typename O::V& d, typename O::V e,
                            typename O::V& f, typename O::V g, typename O::V& h, const typename O::V* w) {
    using V = typename O::V;
    const V wj = w[slot<O>(J)];
    const V a12 = O::template rotl<12>(a);
    const V ss1 = O::template rotl<7>(O::add(O::add(a12, O::set1(kTj[static_cast<std::size_t>(J)])), e));
    const V ss2 = O::bxor(ss1, a12);
    V ff, gg;
    if constexpr (J < 16) {
        ff = O::template tern<kXor3>(a, b, c);
        gg = O::template tern<kXor3>(e, f, g);
    } else {
        ff = O::template tern<kMaj>(a, b, c);
        gg = O::template tern<kChoose>(e, f, g);
    }
    d = O::add(O::add(ff, O::add(d, O::bxor(wj, w[slot<O>(J + 4)]))), ss2);
    h = p0<O>(O::add(O::add(gg, O::add(h, wj)), ss1));
    b = O::template rotl<9>(b);
    f = O::template rotl<19>(f);
}

template <class O, int J>
TAMOK_X16_INLINE void four_rounds(typename O::V& a, typename O::V& b, typename O::V& c, typename O::V& d,
                                  typename O::V& e, typename O::V& f, typename O::V& g, typename O::V& h,
                                  const typename O::V* w) {
    round<O, J>(a, b, c, d, e, f, g, h, w);
    round<O, J + 1>(d, a, b, c, h, e, f, g, w);
    round<O, J + 2>(c, d, a, b, g, h, e, f, w);
    round<O, J + 3>(b, c, d, a, f, g, h, e, w);
}

// W_N from W_N-16, W_N-13, W_N-9, W_N-6, W_N-3, into its slot.
template <class O, int N>
TAMOK_X16_INLINE void expand_word(typename O::V* w) {
    using V = typename O::V;
    const V t = O::template tern<kXor3>(w[slot<O>(N - 16)], w[slot<O>(N - 9)], O::template rotl<15>(w[slot<O>(N - 3)]));
    w[slot<O>(N)] = O::template tern<kXor3>(p1<O>(t), O::template rotl<7>(w[slot<O>(N - 13)]), w[slot<O>(N - 6)]);
}
// Rounds J .. J + 3, after forming (with fewer than 68 slots) the words they
// are the first to need: W_J+4 .. W_J+7 (round j reads W_j and W_j+4).
template <class O, int J>
TAMOK_X16_INLINE void expand_and_four_rounds(typename O::V* s, typename O::V* w) {
    if constexpr (kWordSlots<O> < 68 && J + 4 >= 16 && J + 4 < 68) {
        expand_word<O, J + 4>(w);
        expand_word<O, J + 5>(w);
        expand_word<O, J + 6>(w);
        expand_word<O, J + 7>(w);
    }
    four_rounds<O, J>(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], w);
}
template <class O, std::size_t... I>
TAMOK_X16_INLINE void all_rounds(typename O::V* s, typename O::V* w, std::index_sequence<I...>) {
    (expand_and_four_rounds<O, 4 * static_cast<int>(I)>(s, w), ...);
}

// lanes in 1 .. O::kWidth. Lanes without data repeat lane 0: they read only
// memory that lane 0 reads and their results are dropped.
template <class O, class IO>
TAMOK_X16_INLINE void compress_lanes(const IO& states, const uint8_t* const* blocks, int lanes, uint64_t nblocks) {
    using V = typename O::V;
    // The lanes' pointers by a plain copy and a fill: a loop choosing between
    // blocks[l] and blocks[0] is turned into a gather by clang, whose
    // addresses the constant-time trace check cannot follow.
    const uint8_t* p[O::kWidth];
    const int used = lanes < O::kWidth ? lanes : O::kWidth;
    std::memcpy(p, blocks, sizeof p[0] * static_cast<std::size_t>(used));
    for (int l = used; l < O::kWidth; ++l) p[l] = blocks[0];
    V s[8];
    load_states(s, states, lanes);
    for (uint64_t i = 0; i < nblocks; ++i) {
        V w[kWordSlots<O>];
        load_words(w, p, 0);
        load_words(w + 8, p, 32);
        if constexpr (kWordSlots<O> == 68) {
            // A loop, not unrolled into the rounds: unrolled, the two sets'
            // words and states outgrow the registers.
            for (int n = 16; n < 68; ++n) {
                const V t = O::template tern<kXor3>(w[n - 16], w[n - 9], O::template rotl<15>(w[n - 3]));
                w[n] = O::template tern<kXor3>(p1<O>(t), O::template rotl<7>(w[n - 13]), w[n - 6]);
            }
        }
        V s0[8];
        for (int k = 0; k < 8; ++k) s0[k] = s[k];
        all_rounds<O>(s, w, std::make_index_sequence<16>{});
        for (int k = 0; k < 8; ++k) s[k] = O::bxor(s[k], s0[k]);
        for (auto& q : p) q += 64;
    }
    store_states(s, states, lanes);
}

#undef TAMOK_X16_INLINE

}  // namespace

TAMOK_TARGET_AVX512 TAMOK_X16_NO_UBSAN void sm3_compress_x16(uint32_t (*states)[8], const uint8_t* const* blocks,
                                                             int lanes, uint64_t nblocks) {
    compress_lanes<Zmm>(x86_64::states_in_place{states}, blocks, lanes, nblocks);
}

TAMOK_TARGET_AVX512 TAMOK_X16_NO_UBSAN void sm3_compress_x8(uint32_t (*states)[8], const uint8_t* const* blocks,
                                                            int lanes, uint64_t nblocks) {
    compress_lanes<Ymm>(x86_64::states_in_place{states}, blocks, lanes, nblocks);
}

TAMOK_TARGET_AVX512 TAMOK_X16_NO_UBSAN void sm3_compress_digests(const uint32_t* const* h0,
                                                                 const uint8_t* const* blocks, int lanes,
                                                                 uint64_t nblocks, uint8_t* const* digests) {
    if (lanes > sm3::kLanes) {
        compress_lanes<Zmm>(x86_64::states_to_digests{h0, digests}, blocks, lanes, nblocks);
    } else {
        compress_lanes<Ymm>(x86_64::states_to_digests{h0, digests}, blocks, lanes, nblocks);
    }
}

// Two sets of sixteen interleaved: a 16-lane step is latency-bound (the
// 8-lane ymm step costs about as much), two independent sets run in little
// more than the time of one.
TAMOK_TARGET_AVX512 TAMOK_X16_NO_UBSAN void sm3_compress_digests_x32(const uint32_t* const* h0,
                                                                     const uint8_t* const* blocks, int lanes,
                                                                     uint64_t nblocks, uint8_t* const* digests) {
    if (lanes > sm3::kMaxLanes) {
        compress_lanes<ZmmSets<2>>(x86_64::states_to_digests{h0, digests}, blocks, lanes, nblocks);
    } else {
        sm3_compress_digests(h0, blocks, lanes, nblocks, digests);
    }
}

}  // namespace tamok::avx512

#endif  // TAMOK_HAVE_AVX512
