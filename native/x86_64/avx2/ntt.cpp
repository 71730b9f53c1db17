// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX2 twins of the forward and inverse transforms (ntt_kernels.h: ntt,
// invntt). Same butterflies, same reduction points, same order of levels, so
// every intermediate value and the output equal the portable ones.
//
// Levels with distance >= 8 pair whole vectors of 8 coefficients sharing one
// root. The three levels with distance 4, 2, 1 run on chunks of 64
// coefficients transposed 8 x 8: vector j then holds position j of 8
// consecutive groups of 8, so those levels pair whole vectors too, with one
// root per lane taken from lane-ordered copies of the root tables.
#include "native/x86_64/avx2/kernels.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>

#include "native/x86_64/avx2/vec.h"
#include "native/ntt_tables.h"
#include "native/portable/kernels.h"
#include "native/types.h"
#include "platform/avx2.h"

namespace tamok::avx2 {
namespace {

constexpr int kChunks = TAMOK_N / 64;

// Roots of the distance-4, -2 and -1 levels of chunk g, lane k for the group
// of 8 coefficients at 64 g + 8 k: [0] distance 4, [1 + h] distance 2 (first,
// second half of the group), [3 + q] distance 1 (q-th pair). zq = z pinv.
struct lane_roots {
    alignas(32) int32_t z[kChunks][7][8];
    alignas(32) int32_t zq[kChunks][7][8];
};

struct prime_tables {
    lane_roots fwd, inv;
    alignas(32) int32_t zq[TAMOK_N];  // zetas[k] pinv, for the roots broadcast to all lanes
};

constexpr int32_t times_pinv(int32_t z, int32_t pinv) {
    return static_cast<int32_t>(static_cast<uint32_t>(z) * static_cast<uint32_t>(pinv));
}

// The forward levels read zetas[128 + b], [256 + b], [512 + b] for block b of
// distance 4, 2, 1; the inverse ones zetas[255 - b], [511 - b], [1023 - b].
constexpr prime_tables make_tables(int32_t p, int32_t g, int32_t pinv) {
    const ntt_tables::table zetas = ntt_tables::make_zetas(p, g);
    prime_tables t{};
    for (size_t k = 0; k < TAMOK_N; ++k) t.zq[k] = times_pinv(zetas[k], pinv);
    for (int c = 0; c < kChunks; ++c) {
        for (int k = 0; k < 8; ++k) {
            const int grp = 8 * c + k;
            t.fwd.z[c][0][k] = zetas[static_cast<size_t>(128 + grp)];
            t.inv.z[c][0][k] = zetas[static_cast<size_t>(255 - grp)];
            for (int h = 0; h < 2; ++h) {
                t.fwd.z[c][1 + h][k] = zetas[static_cast<size_t>(256 + 2 * grp + h)];
                t.inv.z[c][1 + h][k] = zetas[static_cast<size_t>(511 - 2 * grp - h)];
            }
            for (int q = 0; q < 4; ++q) {
                t.fwd.z[c][3 + q][k] = zetas[static_cast<size_t>(512 + 4 * grp + q)];
                t.inv.z[c][3 + q][k] = zetas[static_cast<size_t>(1023 - 4 * grp - q)];
            }
            for (int l = 0; l < 7; ++l) {
                t.fwd.zq[c][l][k] = times_pinv(t.fwd.z[c][l][k], pinv);
                t.inv.zq[c][l][k] = times_pinv(t.inv.z[c][l][k], pinv);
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

struct consts {
    __m256i p, neg_p;
};

// Forward butterfly: t = z hi, u = cond_reduce(lo); lo = u + t, hi = u - t.
TAMOK_TARGET_AVX2 inline void fwd_bfly(__m256i& lo, __m256i& hi, __m256i z, __m256i zq, const consts& c) {
    const __m256i t = vec::mont_mul_pre(hi, z, zq, c.p);
    const __m256i u = vec::cond_reduce_min(lo, c.neg_p);
    hi = _mm256_sub_epi32(u, t);
    lo = _mm256_add_epi32(u, t);
}

// Inverse butterfly: lo = cond_reduce(lo + hi), hi = z (hi - lo).
TAMOK_TARGET_AVX2 inline void inv_bfly(__m256i& lo, __m256i& hi, __m256i z, __m256i zq, const consts& c) {
    const __m256i s = vec::cond_reduce_min(_mm256_add_epi32(lo, hi), c.neg_p);
    hi = vec::mont_mul_pre(_mm256_sub_epi32(hi, lo), z, zq, c.p);
    lo = s;
}

// A root of the exported table and its zq, in every lane.
struct root {
    __m256i z, zq;
};
TAMOK_TARGET_AVX2 inline root bcast(const int32_t* zetas, const prime_tables& tab, int k) {
    return {_mm256_set1_epi32(zetas[k]), _mm256_set1_epi32(tab.zq[k])};
}
TAMOK_TARGET_AVX2 inline root lanes(const int32_t (&z)[7][8], const int32_t (&zq)[7][8], int l) {
    return {vec::load(z[l]), vec::load(zq[l])};
}

// Butterflies with one root in every lane (_b) or one root per lane (_l).
TAMOK_TARGET_AVX2 inline void fwd_b(__m256i& lo, __m256i& hi, const root& w, const consts& c) {
    const __m256i t = vec::mont_mul_bcast(hi, w.z, w.zq, c.p);
    const __m256i u = vec::cond_reduce_min(lo, c.neg_p);
    hi = _mm256_sub_epi32(u, t);
    lo = _mm256_add_epi32(u, t);
}
TAMOK_TARGET_AVX2 inline void inv_b(__m256i& lo, __m256i& hi, const root& w, const consts& c) {
    const __m256i s = vec::cond_reduce_min(_mm256_add_epi32(lo, hi), c.neg_p);
    hi = vec::mont_mul_bcast(_mm256_sub_epi32(hi, lo), w.z, w.zq, c.p);
    lo = s;
}
TAMOK_TARGET_AVX2 inline void fwd_l(__m256i& lo, __m256i& hi, const root& w, const consts& c) {
    fwd_bfly(lo, hi, w.z, w.zq, c);
}
TAMOK_TARGET_AVX2 inline void inv_l(__m256i& lo, __m256i& hi, const root& w, const consts& c) {
    inv_bfly(lo, hi, w.z, w.zq, c);
}

// The levels 32 ... 1 of kPair consecutive chunks (chunk g and the next),
// step by step for all of them, so that each step has more independent
// butterflies in flight than one chunk's chain of levels gives.
constexpr int kPair = 2;
static_assert(kChunks % kPair == 0);

TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void fwd_chunks(int32_t* x, int g, const int32_t* zetas,
                                                                const prime_tables& tab, const consts& c) {
    __m256i r[kPair][8];
    for (int k = 0; k < kPair; ++k)
        for (int j = 0; j < 8; ++j) r[k][j] = vec::load(x + 64 * k + 8 * j);
    for (int k = 0; k < kPair; ++k) {
        const root w = bcast(zetas, tab, 16 + g + k);
        for (int j = 0; j < 4; ++j) fwd_b(r[k][j], r[k][j + 4], w, c);
    }
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < kPair; ++k) {
            const root w = bcast(zetas, tab, 32 + 2 * (g + k) + h);
            fwd_b(r[k][4 * h], r[k][4 * h + 2], w, c);
            fwd_b(r[k][4 * h + 1], r[k][4 * h + 3], w, c);
        }
    }
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < kPair; ++k) fwd_b(r[k][2 * q], r[k][2 * q + 1], bcast(zetas, tab, 64 + 4 * (g + k) + q), c);
    for (int k = 0; k < kPair; ++k) transpose8(r[k]);
    // Distance 4: positions j, j + 4 of every group.
    for (int k = 0; k < kPair; ++k) {
        const root w = lanes(tab.fwd.z[g + k], tab.fwd.zq[g + k], 0);
        for (int j = 0; j < 4; ++j) fwd_l(r[k][j], r[k][j + 4], w, c);
    }
    // Distance 2: (0, 2), (1, 3) with the first root, (4, 6), (5, 7) with the second.
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < kPair; ++k) {
            const root w = lanes(tab.fwd.z[g + k], tab.fwd.zq[g + k], 1 + h);
            fwd_l(r[k][4 * h], r[k][4 * h + 2], w, c);
            fwd_l(r[k][4 * h + 1], r[k][4 * h + 3], w, c);
        }
    }
    // Distance 1, with the final reduction of both outputs.
    for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < kPair; ++k) {
            fwd_l(r[k][2 * q], r[k][2 * q + 1], lanes(tab.fwd.z[g + k], tab.fwd.zq[g + k], 3 + q), c);
            r[k][2 * q] = vec::cond_reduce_min(r[k][2 * q], c.neg_p);
            r[k][2 * q + 1] = vec::cond_reduce_min(r[k][2 * q + 1], c.neg_p);
        }
    }
    for (int k = 0; k < kPair; ++k) {
        transpose8(r[k]);
        for (int j = 0; j < 8; ++j) vec::store(x + 64 * k + 8 * j, r[k][j]);
    }
}

TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void inv_chunks(int32_t* x, int g, const int32_t* zetas,
                                                                const prime_tables& tab, const consts& c) {
    __m256i r[kPair][8];
    for (int k = 0; k < kPair; ++k) {
        for (int j = 0; j < 8; ++j) r[k][j] = vec::load(x + 64 * k + 8 * j);
        transpose8(r[k]);
    }
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < kPair; ++k)
            inv_l(r[k][2 * q], r[k][2 * q + 1], lanes(tab.inv.z[g + k], tab.inv.zq[g + k], 3 + q), c);
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < kPair; ++k) {
            const root w = lanes(tab.inv.z[g + k], tab.inv.zq[g + k], 1 + h);
            inv_l(r[k][4 * h], r[k][4 * h + 2], w, c);
            inv_l(r[k][4 * h + 1], r[k][4 * h + 3], w, c);
        }
    }
    for (int k = 0; k < kPair; ++k) {
        const root w = lanes(tab.inv.z[g + k], tab.inv.zq[g + k], 0);
        for (int j = 0; j < 4; ++j) inv_l(r[k][j], r[k][j + 4], w, c);
    }
    for (int k = 0; k < kPair; ++k) transpose8(r[k]);
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < kPair; ++k)
            inv_b(r[k][2 * q], r[k][2 * q + 1], bcast(zetas, tab, 127 - 4 * (g + k) - q), c);
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < kPair; ++k) {
            const root w = bcast(zetas, tab, 63 - 2 * (g + k) - h);
            inv_b(r[k][4 * h], r[k][4 * h + 2], w, c);
            inv_b(r[k][4 * h + 1], r[k][4 * h + 3], w, c);
        }
    }
    for (int k = 0; k < kPair; ++k) {
        const root w = bcast(zetas, tab, 31 - g - k);
        for (int j = 0; j < 4; ++j) inv_b(r[k][j], r[k][j + 4], w, c);
        for (int j = 0; j < 8; ++j) vec::store(x + 64 * k + 8 * j, r[k][j]);
    }
}

}  // namespace

// Domain: [-2p, 2p).  Range: [-p, p), bit-reversed order.
// Three passes over the poly: distances 512 and 256; 128 and 64; then per
// two chunks of 64 coefficients in registers 32, 16, 8 and, transposed, 4, 2, 1.
TAMOK_TARGET_AVX2 void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_ntt32(a, p, pinv, zetas);
        return;
    }
    const consts c{_mm256_set1_epi32(p), _mm256_set1_epi32(-p)};
    int32_t* x = a->coeffs;
    {
        const root w512 = bcast(zetas, *tab, 1), w256a = bcast(zetas, *tab, 2), w256b = bcast(zetas, *tab, 3);
        for (int j = 0; j < 256; j += 8) {
            __m256i r0 = vec::load(x + j), r1 = vec::load(x + j + 256);
            __m256i r2 = vec::load(x + j + 512), r3 = vec::load(x + j + 768);
            fwd_b(r0, r2, w512, c);
            fwd_b(r1, r3, w512, c);
            fwd_b(r0, r1, w256a, c);
            fwd_b(r2, r3, w256b, c);
            vec::store(x + j, r0);
            vec::store(x + j + 256, r1);
            vec::store(x + j + 512, r2);
            vec::store(x + j + 768, r3);
        }
    }
    for (int B = 0; B < 4; ++B) {
        const root w128 = bcast(zetas, *tab, 4 + B);
        const root w64a = bcast(zetas, *tab, 8 + 2 * B), w64b = bcast(zetas, *tab, 9 + 2 * B);
        int32_t* y = x + 256 * B;
        for (int j = 0; j < 64; j += 8) {
            __m256i r0 = vec::load(y + j), r1 = vec::load(y + j + 64);
            __m256i r2 = vec::load(y + j + 128), r3 = vec::load(y + j + 192);
            fwd_b(r0, r2, w128, c);
            fwd_b(r1, r3, w128, c);
            fwd_b(r0, r1, w64a, c);
            fwd_b(r2, r3, w64b, c);
            vec::store(y + j, r0);
            vec::store(y + j + 64, r1);
            vec::store(y + j + 128, r2);
            vec::store(y + j + 192, r3);
        }
    }
    for (int g = 0; g < kChunks; g += kPair) fwd_chunks(x + 64 * g, g, zetas, *tab, c);
}

namespace {

// The passes of poly_ntt32 in reverse order, levels 1 ... 512, with the
// factor scale on both outputs of the last level when Scaled.
template <bool Scaled>
TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void invntt_impl(poly* a, int32_t p, int32_t pinv, int32_t scale,
                                                                 const int32_t* zetas, const prime_tables* tab) {
    const consts c{_mm256_set1_epi32(p), _mm256_set1_epi32(-p)};
    int32_t* x = a->coeffs;
    for (int g = 0; g < kChunks; g += kPair) inv_chunks(x + 64 * g, g, zetas, *tab, c);
    for (int B = 0; B < 4; ++B) {
        const root w64a = bcast(zetas, *tab, 15 - 2 * B), w64b = bcast(zetas, *tab, 14 - 2 * B);
        const root w128 = bcast(zetas, *tab, 7 - B);
        int32_t* y = x + 256 * B;
        for (int j = 0; j < 64; j += 8) {
            __m256i r0 = vec::load(y + j), r1 = vec::load(y + j + 64);
            __m256i r2 = vec::load(y + j + 128), r3 = vec::load(y + j + 192);
            inv_b(r0, r1, w64a, c);
            inv_b(r2, r3, w64b, c);
            inv_b(r0, r2, w128, c);
            inv_b(r1, r3, w128, c);
            vec::store(y + j, r0);
            vec::store(y + j + 64, r1);
            vec::store(y + j + 128, r2);
            vec::store(y + j + 192, r3);
        }
    }
    // Distances 256 and 512, the latter with the factor scale on both outputs
    // (mont_mul(., scale) equals mont_mul_pre(., scale, scale pinv): the same t).
    const root w256a = bcast(zetas, *tab, 3), w256b = bcast(zetas, *tab, 2), w512 = bcast(zetas, *tab, 1);
    const root ws = {_mm256_set1_epi32(scale), _mm256_set1_epi32(times_pinv(scale, pinv))};
    for (int j = 0; j < 256; j += 8) {
        __m256i r[4] = {vec::load(x + j), vec::load(x + j + 256), vec::load(x + j + 512), vec::load(x + j + 768)};
        inv_b(r[0], r[1], w256a, c);
        inv_b(r[2], r[3], w256b, c);
        inv_b(r[0], r[2], w512, c);
        inv_b(r[1], r[3], w512, c);
        for (int k = 0; k < 4; ++k) {
            if constexpr (Scaled) r[k] = vec::mont_mul_bcast(r[k], ws.z, ws.zq, c.p);
            vec::store(x + j + 256 * k, r[k]);
        }
    }
}

}  // namespace

// Domain: [-p, p), bit-reversed order.  Range: (-p, p), natural order, times 1024 R^-1 scale.
TAMOK_TARGET_AVX2 void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_invntt32(a, p, pinv, scale, zetas);
        return;
    }
    invntt_impl<true>(a, p, pinv, scale, zetas, tab);
}

// Domain: [-p, p), bit-reversed order.  Range: [-p, p), natural order, times 1024.
TAMOK_TARGET_AVX2 void poly_invntt32_unscaled(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_invntt32_unscaled(a, p, pinv, zetas);
        return;
    }
    invntt_impl<false>(a, p, pinv, 0, zetas, tab);
}

}  // namespace tamok::avx2
#endif
