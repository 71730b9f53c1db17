// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX-512 twins of the forward and inverse transforms (ntt_kernels.h: ntt,
// invntt). Same butterflies, same reduction points, same order of levels per
// coefficient, so every intermediate value and the output equal the portable
// ones.
//
// Levels with distance >= 16 pair whole vectors of 16 coefficients sharing
// one root. The rest run on chunks of 128 coefficients (groups 0..15 of 8)
// in eight registers, register j holding groups 2j and 2j + 1:
//   - distance 8 pairs the two halves of a register; trading 256-bit halves
//     between registers 2i and 2i + 1 gives L_i = (group 4i, group 4i + 2)
//     and H_i = (4i + 1, 4i + 3), whose butterflies pair whole vectors;
//   - transposing the 8 x 8 matrices in the low and in the high halves of
//     (L_0, H_0, ..., L_3, H_3) leaves in vector k position k of every
//     group, lane t < 8 from group lane_group(t), so distances 4, 2 and 1
//     pair whole vectors too,
// all with one root per lane from lane-ordered copies of the root tables.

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
#include "native/ntt_tables.h"
#include "native/portable/kernels.h"
#include "native/types.h"
#include "platform/avx512.h"

namespace tamok::avx512 {
namespace {

constexpr int kChunks = TAMOK_N / 128;

// The group of 8 (0..15 in the chunk) behind lane t of the transposed
// vectors: the low half of register m of (L_0, H_0, ...) holds group
// 4 (m / 2) + m % 2, its high half that group + 2.
constexpr int lane_group(int t) {
    const int m = t % 8;
    return 4 * (m / 2) + m % 2 + (t >= 8 ? 2 : 0);
}

// Roots of the in-chunk levels of chunk g, one per lane: [0..3] distance 8
// for (L_i, H_i), [4] distance 4, [5 + h] distance 2 (first, second half of
// the group), [7 + q] distance 1 (q-th pair). zq = z pinv.
constexpr int kLaneRows = 11;
struct lane_roots {
    alignas(64) int32_t z[kChunks][kLaneRows][16];
    alignas(64) int32_t zq[kChunks][kLaneRows][16];
};

struct prime_tables {
    lane_roots fwd, inv;
    alignas(64) int32_t zq[TAMOK_N];  // zetas[k] pinv, for the roots broadcast to all lanes
};

constexpr int32_t times_pinv(int32_t z, int32_t pinv) {
    return static_cast<int32_t>(static_cast<uint32_t>(z) * static_cast<uint32_t>(pinv));
}

// Block b of the level with distance len reads zetas[N / (2 len) + b]
// forward and zetas[N / len - 1 - b] inverse.
constexpr size_t fwd_index(int len, int b) { return static_cast<size_t>(TAMOK_N / (2 * len) + b); }
constexpr size_t inv_index(int len, int b) { return static_cast<size_t>(TAMOK_N / len - 1 - b); }

constexpr prime_tables make_tables(int32_t p, int32_t g, int32_t pinv) {
    const ntt_tables::table zetas = ntt_tables::make_zetas(p, g);
    prime_tables t{};
    for (size_t k = 0; k < TAMOK_N; ++k) t.zq[k] = times_pinv(zetas[k], pinv);
    for (int c = 0; c < kChunks; ++c) {
        for (int lane = 0; lane < 16; ++lane) {
            const int grp = 16 * c + lane_group(lane);  // group of 8 in the poly
            auto set = [&](int row, int len, int b) {
                t.fwd.z[c][row][lane] = zetas[fwd_index(len, b)];
                t.inv.z[c][row][lane] = zetas[inv_index(len, b)];
            };
            for (int i = 0; i < 4; ++i) set(i, 8, 8 * c + 2 * i + (lane >= 8 ? 1 : 0));
            set(4, 4, grp);
            for (int h = 0; h < 2; ++h) set(5 + h, 2, 2 * grp + h);
            for (int q = 0; q < 4; ++q) set(7 + q, 1, 4 * grp + q);
            for (int row = 0; row < kLaneRows; ++row) {
                t.fwd.zq[c][row][lane] = times_pinv(t.fwd.z[c][row][lane], pinv);
                t.inv.zq[c][row][lane] = times_pinv(t.inv.z[c][row][lane], pinv);
            }
        }
    }
    return t;
}

constexpr prime_tables kTables1 = make_tables(TAMOK_NTT_P1, TAMOK_NTT_GENERATOR1, TAMOK_NTT_NEG_P1_INV);
constexpr prime_tables kTables2 = make_tables(TAMOK_NTT_P2, TAMOK_NTT_GENERATOR2, TAMOK_NTT_NEG_P2_INV);

// The lane tables belong to the exported root tables with their own prime.
const prime_tables* tables_for(int32_t p, int32_t pinv, const int32_t* zetas) {
    if (zetas == tamok_sign_zetas1 && p == TAMOK_NTT_P1 && pinv == TAMOK_NTT_NEG_P1_INV) return &kTables1;
    if (zetas == tamok_sign_zetas2 && p == TAMOK_NTT_P2 && pinv == TAMOK_NTT_NEG_P2_INV) return &kTables2;
    return nullptr;
}

#define TAMOK_NTT16_INLINE TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline

// A root and its zq, in every lane or one per lane.
struct root {
    __m512i z, zq;
};
TAMOK_NTT16_INLINE root bcast(const int32_t* zetas, const prime_tables& tab, size_t k) {
    return {_mm512_set1_epi32(zetas[k]), _mm512_set1_epi32(tab.zq[k])};
}
TAMOK_NTT16_INLINE root lanes(const int32_t (&z)[kLaneRows][16], const int32_t (&zq)[kLaneRows][16], int row) {
    return {vec::load(z[row]), vec::load(zq[row])};
}

// Forward butterfly: t = z hi, u = cond_reduce(lo); lo = u + t, hi = u - t.
TAMOK_NTT16_INLINE void fwd_b(__m512i& lo, __m512i& hi, const root& w, __m512i p) {
    const __m512i t = vec::mont_mul_bcast(hi, w.z, w.zq, p);
    const __m512i u = vec::cond_reduce(lo, p);
    hi = _mm512_sub_epi32(u, t);
    lo = _mm512_add_epi32(u, t);
}
TAMOK_NTT16_INLINE void fwd_l(__m512i& lo, __m512i& hi, const root& w, __m512i p) {
    const __m512i t = vec::mont_mul_pre(hi, w.z, w.zq, p);
    const __m512i u = vec::cond_reduce(lo, p);
    hi = _mm512_sub_epi32(u, t);
    lo = _mm512_add_epi32(u, t);
}
// Inverse butterfly: lo = cond_reduce(lo + hi), hi = z (hi - lo).
TAMOK_NTT16_INLINE void inv_b(__m512i& lo, __m512i& hi, const root& w, __m512i p) {
    const __m512i s = vec::cond_reduce(_mm512_add_epi32(lo, hi), p);
    hi = vec::mont_mul_bcast(_mm512_sub_epi32(hi, lo), w.z, w.zq, p);
    lo = s;
}
TAMOK_NTT16_INLINE void inv_l(__m512i& lo, __m512i& hi, const root& w, __m512i p) {
    const __m512i s = vec::cond_reduce(_mm512_add_epi32(lo, hi), p);
    hi = vec::mont_mul_pre(_mm512_sub_epi32(hi, lo), w.z, w.zq, p);
    lo = s;
}

// r[0..7] (register j: groups 2j, 2j + 1) to (L_0, H_0, ..., L_3, H_3) and back.
TAMOK_NTT16_INLINE void split_halves(__m512i r[8]) {
    for (int i = 0; i < 4; ++i) {
        const __m512i a = r[2 * i], b = r[2 * i + 1];
        r[2 * i] = _mm512_shuffle_i64x2(a, b, 0x44);      // low halves: groups 4i, 4i + 2
        r[2 * i + 1] = _mm512_shuffle_i64x2(a, b, 0xEE);  // high halves: groups 4i + 1, 4i + 3
    }
}
TAMOK_NTT16_INLINE void join_halves(__m512i r[8]) { split_halves(r); }

// One level of the outer pass on sixteen vectors at distance 64: distance
// 64 Step pairs r[k] with r[k + Step], block k / (2 Step).
template <int Step>
TAMOK_NTT16_INLINE void fwd_outer(__m512i r[16], const int32_t* zetas, const prime_tables& tab, __m512i p) {
#pragma GCC unroll 8
    for (int b = 0; b < 8 / Step; ++b) {
        const root w = bcast(zetas, tab, fwd_index(64 * Step, b));
#pragma GCC unroll 8
        for (int k = 2 * Step * b; k < 2 * Step * b + Step; ++k) fwd_b(r[k], r[k + Step], w, p);
    }
}
template <int Step>
TAMOK_NTT16_INLINE void inv_outer(__m512i r[16], const int32_t* zetas, const prime_tables& tab, __m512i p) {
#pragma GCC unroll 8
    for (int b = 0; b < 8 / Step; ++b) {
        const root w = bcast(zetas, tab, inv_index(64 * Step, b));
#pragma GCC unroll 8
        for (int k = 2 * Step * b; k < 2 * Step * b + Step; ++k) inv_b(r[k], r[k + Step], w, p);
    }
}

// The in-chunk levels of kPair consecutive chunks (chunk g and the next),
// step by step for all of them: the chunks are independent, so each step
// has kPair times the butterflies in flight (one chunk's levels form one
// chain of dependent steps, longer than the out-of-order window reaches).
constexpr int kPair = 2;
static_assert(kChunks % kPair == 0);

TAMOK_NTT16_INLINE void fwd_chunks(int32_t* x, int g, const int32_t* zetas, const prime_tables& tab, __m512i p) {
    __m512i r[kPair][8];
    for (int c = 0; c < kPair; ++c)
        for (int j = 0; j < 8; ++j) r[c][j] = vec::load(x + 128 * c + 16 * j);
    for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < kPair; ++c) {
            const root w = bcast(zetas, tab, fwd_index(32, 2 * (g + c) + h));
            fwd_b(r[c][4 * h], r[c][4 * h + 2], w, p);
            fwd_b(r[c][4 * h + 1], r[c][4 * h + 3], w, p);
        }
    }
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < kPair; ++c)
            fwd_b(r[c][2 * q], r[c][2 * q + 1], bcast(zetas, tab, fwd_index(16, 4 * (g + c) + q)), p);
    for (int c = 0; c < kPair; ++c) split_halves(r[c]);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < kPair; ++c)
            fwd_l(r[c][2 * i], r[c][2 * i + 1], lanes(tab.fwd.z[g + c], tab.fwd.zq[g + c], i), p);
    for (int c = 0; c < kPair; ++c) avx512::transpose8_halves(r[c]);
    for (int c = 0; c < kPair; ++c) {
        const root w = lanes(tab.fwd.z[g + c], tab.fwd.zq[g + c], 4);
        for (int j = 0; j < 4; ++j) fwd_l(r[c][j], r[c][j + 4], w, p);
    }
    for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < kPair; ++c) {
            const root w = lanes(tab.fwd.z[g + c], tab.fwd.zq[g + c], 5 + h);
            fwd_l(r[c][4 * h], r[c][4 * h + 2], w, p);
            fwd_l(r[c][4 * h + 1], r[c][4 * h + 3], w, p);
        }
    }
    // Distance 1, with the final reduction of both outputs.
    for (int q = 0; q < 4; ++q) {
        for (int c = 0; c < kPair; ++c) {
            fwd_l(r[c][2 * q], r[c][2 * q + 1], lanes(tab.fwd.z[g + c], tab.fwd.zq[g + c], 7 + q), p);
            r[c][2 * q] = vec::cond_reduce(r[c][2 * q], p);
            r[c][2 * q + 1] = vec::cond_reduce(r[c][2 * q + 1], p);
        }
    }
    for (int c = 0; c < kPair; ++c) {
        avx512::transpose8_halves(r[c]);
        join_halves(r[c]);
        for (int j = 0; j < 8; ++j) vec::store(x + 128 * c + 16 * j, r[c][j]);
    }
}

TAMOK_NTT16_INLINE void inv_chunks(int32_t* x, int g, const int32_t* zetas, const prime_tables& tab, __m512i p) {
    __m512i r[kPair][8];
    for (int c = 0; c < kPair; ++c) {
        for (int j = 0; j < 8; ++j) r[c][j] = vec::load(x + 128 * c + 16 * j);
        split_halves(r[c]);
        avx512::transpose8_halves(r[c]);
    }
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < kPair; ++c)
            inv_l(r[c][2 * q], r[c][2 * q + 1], lanes(tab.inv.z[g + c], tab.inv.zq[g + c], 7 + q), p);
    for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < kPair; ++c) {
            const root w = lanes(tab.inv.z[g + c], tab.inv.zq[g + c], 5 + h);
            inv_l(r[c][4 * h], r[c][4 * h + 2], w, p);
            inv_l(r[c][4 * h + 1], r[c][4 * h + 3], w, p);
        }
    }
    for (int c = 0; c < kPair; ++c) {
        const root w = lanes(tab.inv.z[g + c], tab.inv.zq[g + c], 4);
        for (int j = 0; j < 4; ++j) inv_l(r[c][j], r[c][j + 4], w, p);
    }
    for (int c = 0; c < kPair; ++c) avx512::transpose8_halves(r[c]);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < kPair; ++c)
            inv_l(r[c][2 * i], r[c][2 * i + 1], lanes(tab.inv.z[g + c], tab.inv.zq[g + c], i), p);
    for (int c = 0; c < kPair; ++c) join_halves(r[c]);
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < kPair; ++c)
            inv_b(r[c][2 * q], r[c][2 * q + 1], bcast(zetas, tab, inv_index(16, 4 * (g + c) + q)), p);
    for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < kPair; ++c) {
            const root w = bcast(zetas, tab, inv_index(32, 2 * (g + c) + h));
            inv_b(r[c][4 * h], r[c][4 * h + 2], w, p);
            inv_b(r[c][4 * h + 1], r[c][4 * h + 3], w, p);
        }
    }
    for (int c = 0; c < kPair; ++c)
        for (int j = 0; j < 8; ++j) vec::store(x + 128 * c + 16 * j, r[c][j]);
}

#undef TAMOK_NTT16_INLINE

}  // namespace

// Domain: [-2p, 2p).  Range: [-p, p), bit-reversed order.
// Two passes over the poly: distances 512 ... 64; then per two chunks of
// 128 coefficients in registers 32, 16, 8 and, transposed, 4, 2, 1.
TAMOK_TARGET_AVX512 void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_ntt32(a, p, pinv, zetas);
        return;
    }
    const __m512i vp = _mm512_set1_epi32(p);
    int32_t* x = a->coeffs;
    // Distances 512, 256, 128 and 64 on sixteen vectors at distance 64:
    // level len pairs r[k] with r[k + len / 64] and uses block k / (2 len / 64).
    for (int j = 0; j < 64; j += 16) {
        __m512i r[16];
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) r[k] = vec::load(x + j + 64 * k);
        fwd_outer<8>(r, zetas, *tab, vp);
        fwd_outer<4>(r, zetas, *tab, vp);
        fwd_outer<2>(r, zetas, *tab, vp);
        fwd_outer<1>(r, zetas, *tab, vp);
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) vec::store(x + j + 64 * k, r[k]);
    }
    for (int g = 0; g < kChunks; g += kPair) fwd_chunks(x + 128 * g, g, zetas, *tab, vp);
}

namespace {

// The passes of poly_ntt32 in reverse order, levels 1 ... 512, with the
// factor scale on both outputs of the last level when Scaled.
template <bool Scaled>
TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline void invntt_impl(poly* a, int32_t p, int32_t pinv, int32_t scale,
                                                                   const int32_t* zetas, const prime_tables* tab) {
    const __m512i vp = _mm512_set1_epi32(p);
    int32_t* x = a->coeffs;
    for (int g = 0; g < kChunks; g += kPair) inv_chunks(x + 128 * g, g, zetas, *tab, vp);
    // Distances 64, 128, 256 and 512 on sixteen vectors at distance 64, the
    // last with the factor scale on both outputs (mont_mul(., scale) equals
    // mont_mul_pre(., scale, scale pinv): the same t).
    const __m512i sz = _mm512_set1_epi32(scale), szq = _mm512_set1_epi32(times_pinv(scale, pinv));
    for (int j = 0; j < 64; j += 16) {
        __m512i r[16];
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) r[k] = vec::load(x + j + 64 * k);
        inv_outer<1>(r, zetas, *tab, vp);
        inv_outer<2>(r, zetas, *tab, vp);
        inv_outer<4>(r, zetas, *tab, vp);
        inv_outer<8>(r, zetas, *tab, vp);
        if constexpr (Scaled) {
            for (auto& v : r) v = vec::mont_mul_bcast(v, sz, szq, vp);
        }
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) vec::store(x + j + 64 * k, r[k]);
    }
}

}  // namespace

// Domain: [-p, p), bit-reversed order.  Range: (-p, p), natural order, times 1024 R^-1 scale.
TAMOK_TARGET_AVX512 void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_invntt32(a, p, pinv, scale, zetas);
        return;
    }
    invntt_impl<true>(a, p, pinv, scale, zetas, tab);
}

// Domain: [-p, p), bit-reversed order.  Range: [-p, p), natural order, times 1024.
TAMOK_TARGET_AVX512 void poly_invntt32_unscaled(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_invntt32_unscaled(a, p, pinv, zetas);
        return;
    }
    invntt_impl<false>(a, p, pinv, 0, zetas, tab);
}

}  // namespace tamok::avx512
#endif
