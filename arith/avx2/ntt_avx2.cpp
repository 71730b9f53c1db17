// AVX2 twins of the forward and inverse transforms (ntt_kernels.h: ntt,
// invntt). Same butterflies, same reduction points, same order of levels, so
// every intermediate value and the output equal the portable ones.
//
// Levels with distance >= 8 pair whole vectors of 8 coefficients sharing one
// root. The three levels with distance 4, 2, 1 run on chunks of 64
// coefficients transposed 8 x 8: vector j then holds position j of 8
// consecutive groups of 8, so those levels pair whole vectors too, with one
// root per lane taken from lane-ordered copies of the root tables.
#include "arith/avx2/kernels.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>

#include "arith/avx2/vec.h"
#include "arith/backend.h"
#include "arith/ntt.h"
#include "arith/ntt_tables.h"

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
};

constexpr int32_t times_pinv(int32_t z, int32_t pinv) {
    return static_cast<int32_t>(static_cast<uint32_t>(z) * static_cast<uint32_t>(pinv));
}

// The forward levels read zetas[128 + b], [256 + b], [512 + b] for block b of
// distance 4, 2, 1; the inverse ones zetas[255 - b], [511 - b], [1023 - b].
constexpr prime_tables make_tables(int32_t p, int32_t g, int32_t pinv) {
    const ntt_tables::table zetas = ntt_tables::make_zetas(p, g);
    prime_tables t{};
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
    __m256i p, p2;
};

// Forward butterfly: t = z hi, u = cond_reduce(lo); lo = u + t, hi = u - t.
TAMOK_TARGET_AVX2 inline void fwd_bfly(__m256i& lo, __m256i& hi, __m256i z, __m256i zq, const consts& c) {
    const __m256i t = vec::mont_mul_pre(hi, z, zq, c.p);
    const __m256i u = vec::cond_reduce(lo, c.p, c.p2);
    hi = _mm256_sub_epi32(u, t);
    lo = _mm256_add_epi32(u, t);
}

// Inverse butterfly: lo = cond_reduce(lo + hi), hi = z (hi - lo).
TAMOK_TARGET_AVX2 inline void inv_bfly(__m256i& lo, __m256i& hi, __m256i z, __m256i zq, const consts& c) {
    const __m256i s = vec::cond_reduce(_mm256_add_epi32(lo, hi), c.p, c.p2);
    hi = vec::mont_mul_pre(_mm256_sub_epi32(hi, lo), z, zq, c.p);
    lo = s;
}

// One forward level of distance len >= 8 (ntt_level<len>).
TAMOK_TARGET_AVX2 inline void fwd_level(int32_t* a, int len, int32_t pinv, const int32_t* zetas,
                                        const consts& c) {
    const int blocks = TAMOK_N / (2 * len);
    for (int b = 0; b < blocks; ++b) {
        const int32_t z = zetas[blocks + b];
        const __m256i vz = _mm256_set1_epi32(z), vzq = _mm256_set1_epi32(times_pinv(z, pinv));
        int32_t* lo = a + 2 * len * b;
        int32_t* hi = lo + len;
        for (int j = 0; j < len; j += 8) {
            const __m256i t = vec::mont_mul_bcast(vec::load(hi + j), vz, vzq, c.p);
            const __m256i u = vec::cond_reduce(vec::load(lo + j), c.p, c.p2);
            vec::store(hi + j, _mm256_sub_epi32(u, t));
            vec::store(lo + j, _mm256_add_epi32(u, t));
        }
    }
}

// One inverse level of distance len >= 8 (invntt_level<len>) below the last.
TAMOK_TARGET_AVX2 inline void inv_level(int32_t* a, int len, int32_t pinv, const int32_t* zetas,
                                        const consts& c) {
    const int blocks = TAMOK_N / (2 * len);
    for (int b = 0; b < blocks; ++b) {
        const int32_t z = zetas[2 * blocks - 1 - b];
        const __m256i vz = _mm256_set1_epi32(z), vzq = _mm256_set1_epi32(times_pinv(z, pinv));
        int32_t* lo = a + 2 * len * b;
        int32_t* hi = lo + len;
        for (int j = 0; j < len; j += 8) {
            const __m256i u = vec::load(lo + j), v = vec::load(hi + j);
            vec::store(lo + j, vec::cond_reduce(_mm256_add_epi32(u, v), c.p, c.p2));
            vec::store(hi + j, vec::mont_mul_bcast(_mm256_sub_epi32(v, u), vz, vzq, c.p));
        }
    }
}

}  // namespace

// Domain: [-2p, 2p).  Range: [-p, p), bit-reversed order.
TAMOK_TARGET_AVX2 void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_ntt32(a, p, pinv, zetas);
        return;
    }
    const consts c{_mm256_set1_epi32(p), _mm256_set1_epi32(2 * p)};
    int32_t* x = a->coeffs;
    for (int len = TAMOK_N / 2; len >= 8; len >>= 1) fwd_level(x, len, pinv, zetas, c);

    for (int g = 0; g < kChunks; ++g) {
        int32_t* chunk = x + 64 * g;
        __m256i r[8];
        for (int j = 0; j < 8; ++j) r[j] = vec::load(chunk + 8 * j);
        vec::transpose8(r);
        const auto& z = tab->fwd.z[g];
        const auto& zq = tab->fwd.zq[g];
        // Distance 4: positions j, j + 4 of every group.
        {
            const __m256i vz = vec::load(z[0]), vzq = vec::load(zq[0]);
            for (int j = 0; j < 4; ++j) fwd_bfly(r[j], r[j + 4], vz, vzq, c);
        }
        // Distance 2: (0, 2), (1, 3) with the first root, (4, 6), (5, 7) with the second.
        for (int h = 0; h < 2; ++h) {
            const __m256i vz = vec::load(z[1 + h]), vzq = vec::load(zq[1 + h]);
            fwd_bfly(r[4 * h], r[4 * h + 2], vz, vzq, c);
            fwd_bfly(r[4 * h + 1], r[4 * h + 3], vz, vzq, c);
        }
        // Distance 1, with the final reduction of both outputs.
        for (int q = 0; q < 4; ++q) {
            fwd_bfly(r[2 * q], r[2 * q + 1], vec::load(z[3 + q]), vec::load(zq[3 + q]), c);
            r[2 * q] = vec::cond_reduce(r[2 * q], c.p, c.p2);
            r[2 * q + 1] = vec::cond_reduce(r[2 * q + 1], c.p, c.p2);
        }
        vec::transpose8(r);
        for (int j = 0; j < 8; ++j) vec::store(chunk + 8 * j, r[j]);
    }
}

// Domain: [-p, p), bit-reversed order.  Range: (-p, p), natural order, times 1024 R^-1 scale.
TAMOK_TARGET_AVX2 void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas) {
    const prime_tables* tab = tables_for(p, pinv, zetas);
    if (tab == nullptr) {
        portable::poly_invntt32(a, p, pinv, scale, zetas);
        return;
    }
    const consts c{_mm256_set1_epi32(p), _mm256_set1_epi32(2 * p)};
    int32_t* x = a->coeffs;
    for (int g = 0; g < kChunks; ++g) {
        int32_t* chunk = x + 64 * g;
        __m256i r[8];
        for (int j = 0; j < 8; ++j) r[j] = vec::load(chunk + 8 * j);
        vec::transpose8(r);
        const auto& z = tab->inv.z[g];
        const auto& zq = tab->inv.zq[g];
        for (int q = 0; q < 4; ++q) inv_bfly(r[2 * q], r[2 * q + 1], vec::load(z[3 + q]), vec::load(zq[3 + q]), c);
        for (int h = 0; h < 2; ++h) {
            const __m256i vz = vec::load(z[1 + h]), vzq = vec::load(zq[1 + h]);
            inv_bfly(r[4 * h], r[4 * h + 2], vz, vzq, c);
            inv_bfly(r[4 * h + 1], r[4 * h + 3], vz, vzq, c);
        }
        {
            const __m256i vz = vec::load(z[0]), vzq = vec::load(zq[0]);
            for (int j = 0; j < 4; ++j) inv_bfly(r[j], r[j + 4], vz, vzq, c);
        }
        vec::transpose8(r);
        for (int j = 0; j < 8; ++j) vec::store(chunk + 8 * j, r[j]);
    }
    for (int len = 8; len < TAMOK_N / 2; len <<= 1) inv_level(x, len, pinv, zetas, c);

    // Distance 512 with the factor scale on both outputs (mont_mul(., scale)
    // equals mont_mul_pre(., scale, scale pinv): the same t).
    const int32_t z = zetas[1];
    const __m256i vz = _mm256_set1_epi32(z), vzq = _mm256_set1_epi32(times_pinv(z, pinv));
    const __m256i vs = _mm256_set1_epi32(scale), vsq = _mm256_set1_epi32(times_pinv(scale, pinv));
    int32_t* lo = x;
    int32_t* hi = x + TAMOK_N / 2;
    for (int j = 0; j < TAMOK_N / 2; j += 8) {
        __m256i u = vec::load(lo + j), v = vec::load(hi + j);
        inv_bfly(u, v, vz, vzq, c);
        vec::store(lo + j, vec::mont_mul_bcast(u, vs, vsq, c.p));
        vec::store(hi + j, vec::mont_mul_bcast(v, vs, vsq, c.p));
    }
}

}  // namespace tamok::avx2
#endif
