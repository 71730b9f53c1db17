// SPDX-License-Identifier: Apache-2.0 OR MIT
// Inline, constexpr kernels of the arithmetic modulo one NTT prime. The
// exported functions of ntt.h and the compile-time table generation both use
// these, so the tables come from exactly the code that reads them.
//
// Throughout, p is one of the two primes (2^29 < p < 2^30, so 2p < 2^31) and
// pinv = -p^-1 mod 2^32.
#pragma once

#include <cstdint>
#include <utility>

#include "native/types.h"

namespace tamok::ntt_kernels {

// The products below are formed as unsigned 32 x 32 -> 64-bit products with
// sign corrections (a signed factor u < 0 adds -2^32 times the other factor),
// all modulo 2^64. Compilers map these onto vector lanes where signed 64-bit
// products have no instruction. The exact sum s = a b + t p satisfies
// |s| < 2^62 and is divisible by 2^32, so bits 32..63 of its value modulo
// 2^64 are s / 2^32.

constexpr uint64_t widen(int32_t v) { return static_cast<uint32_t>(v); }
// 2^32 x (-1 if u < 0 else 0) x v, modulo 2^64: the correction for a signed u.
constexpr uint32_t neg_part(int32_t u, int32_t v) {
    return static_cast<uint32_t>(v) & (0u - static_cast<uint32_t>(u < 0));
}

// In: any a, b with |a b| < 2^31 p.  Out: (-p, p), congruent to a b R^-1.
// t = low(a b) pinv makes the low word of s = a b + t p vanish.
constexpr int32_t mont_mul(int32_t a, int32_t b, int32_t p, int32_t pinv) {
    const uint64_t x = widen(a) * widen(b);
    const auto t = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(pinv));
    const uint64_t s = x + widen(t) * widen(p);
    const uint32_t fix = neg_part(a, b) + neg_part(b, a) + neg_part(t, p);
    return static_cast<int32_t>(static_cast<uint32_t>(s >> 32) - fix);
}

// mont_mul(a, z) for a table entry z in [0, p), with zq = z pinv mod 2^32
// precomputed: the low word of a z pinv equals a zq mod 2^32, so t (and the
// result) are the same, but t no longer waits for the 64-bit product.
// Same domain and range.
constexpr int32_t mont_mul_pre(int32_t a, int32_t z, uint32_t zq, int32_t p) {
    const auto t = static_cast<int32_t>(static_cast<uint32_t>(a) * zq);
    const uint64_t s = widen(a) * widen(z) + widen(t) * widen(p);
    const uint32_t fix = neg_part(a, z) + neg_part(t, p);
    return static_cast<int32_t>(static_cast<uint32_t>(s >> 32) - fix);
}

// In: [-2p, 2p).  Out: [-p, p); a - p for a >= 0, a + p for a < 0 (0 -> -p).
// The correction is -p or +p, chosen by a mask; a + (+-p) cannot overflow
// because the result lies in [-p, p) and 2p < 2^31.
constexpr int32_t cond_reduce(int32_t a, int32_t p) {
    const int32_t neg = -static_cast<int32_t>(a < 0);
    return a + ((2 * p) & neg) - p;
}

// In: [-p, p).  Out: [-c, c + 1] with c = (p - 1) / 2: a - p if a > c,
// a + p if a <= -c, else a (both tests on the input). |a +- p| < 2p < 2^31.
constexpr int32_t cond_final_reduce(int32_t a, int32_t p) {
    const int32_t c = (p - 1) / 2;
    const int32_t hi = -static_cast<int32_t>(a > c);
    const int32_t lo = -static_cast<int32_t>(a <= -c);
    return a - (p & hi) + (p & lo);
}

// One forward (Cooley-Tukey) level of butterflies with distance Len.
// In: (-2p, 2p) (the first level also accepts -2p).  Out: (-2p, 2p):
// u = cond_reduce(a[j]) in [-p, p), t = mont_mul(zeta, .) in (-p, p) since
// |zeta a| < p * 2p < 2^31 p, so u +- t lies in (-2p, 2p) and fits.
// The last level (Len = 1) folds in the final reduction: out [-p, p).
template <int Len>
constexpr void ntt_level(int32_t* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    constexpr int kFirst = TAMOK_N / (2 * Len);  // zetas[k] of the first block of this level
    for (int b = 0; b < TAMOK_N / (2 * Len); ++b) {
        const int32_t z = zetas[kFirst + b];
        const uint32_t zq = static_cast<uint32_t>(z) * static_cast<uint32_t>(pinv);
        int32_t* lo = a + 2 * Len * b;
        int32_t* hi = lo + Len;
        for (int j = 0; j < Len; ++j) {
            const int32_t t = mont_mul_pre(hi[j], z, zq, p);
            const int32_t u = cond_reduce(lo[j], p);
            if constexpr (Len == 1) {
                hi[j] = cond_reduce(u - t, p);
                lo[j] = cond_reduce(u + t, p);
            } else {
                hi[j] = u - t;
                lo[j] = u + t;
            }
        }
    }
}

// In: [-2p, 2p), natural order.  Out: [-p, p), bit-reversed order.
// Levels len = 512 ... 1 read zetas[1], zetas[2], ... in increasing order.
constexpr void ntt(int32_t* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    [&]<int... L>(std::integer_sequence<int, L...>) {
        (ntt_level<((TAMOK_N / 2) >> L)>(a, p, pinv, zetas), ...);
    }(std::make_integer_sequence<int, 10>{});
}

// One inverse (Gentleman-Sande) level with distance Len; zetas read downwards
// from 1023. In: [-p, p).  Out: [-p, p): u + v in [-2p, 2p) is reduced; v - u
// in (-2p, 2p) times zeta in [0, p) stays below 2^31 p, so mont_mul gives
// (-p, p). The last level (Len = 512) folds in the multiplication by scale
// (|scale| < p): out (-p, p); without it (Scaled false) out stays [-p, p).
template <int Len, bool Scaled = true>
constexpr void invntt_level(int32_t* a, int32_t p, int32_t pinv, int32_t scale,
                            const int32_t* zetas) {
    constexpr int kBlocks = TAMOK_N / (2 * Len);
    constexpr int kFirst = 2 * kBlocks - 1;  // zetas index of block 0; falls by one per block
    for (int b = 0; b < kBlocks; ++b) {
        const int32_t z = zetas[kFirst - b];
        const uint32_t zq = static_cast<uint32_t>(z) * static_cast<uint32_t>(pinv);
        int32_t* lo = a + 2 * Len * b;
        int32_t* hi = lo + Len;
        for (int j = 0; j < Len; ++j) {
            const int32_t u = lo[j];
            const int32_t v = hi[j];
            const int32_t s = cond_reduce(u + v, p);
            const int32_t d = mont_mul_pre(v - u, z, zq, p);
            if constexpr (Len == TAMOK_N / 2 && Scaled) {
                lo[j] = mont_mul(s, scale, p, pinv);
                hi[j] = mont_mul(d, scale, p, pinv);
            } else {
                lo[j] = s;
                hi[j] = d;
            }
        }
    }
}

// In: [-p, p), bit-reversed order.  Out: (-p, p), natural order, times 1024 R^-1 scale.
constexpr void invntt(int32_t* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas) {
    [&]<int... L>(std::integer_sequence<int, L...>) {
        (invntt_level<(1 << L)>(a, p, pinv, scale, zetas), ...);
    }(std::make_integer_sequence<int, 10>{});
}

// invntt without the factor scale R^-1 (for transforms that carry it
// already).  In: [-p, p), bit-reversed order.  Out: [-p, p), natural order,
// times 1024.
constexpr void invntt_unscaled(int32_t* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    [&]<int... L>(std::integer_sequence<int, L...>) {
        (invntt_level<(1 << L), false>(a, p, pinv, 0, zetas), ...);
    }(std::make_integer_sequence<int, 10>{});
}

}  // namespace tamok::ntt_kernels
