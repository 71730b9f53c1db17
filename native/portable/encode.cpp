// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable kernels of the encode entries: the norm check, the two checks
// of a signing attempt, the hint mask, and the field entries that take
// nothing (the caller's loops in encode/ are their reference).
#include <bit>
#include <cstring>

#include "native/portable/kernels.h"
#include "platform/ct.h"

namespace tamok::portable {

namespace {

// |x| >= bound, branch-free, as all ones or zero (x as a 32-bit word;
// INT32_MIN maps to 2^31, over any bound).
uint32_t over_mask(uint32_t x, uint32_t bound) {
    const uint32_t m = 0u - (x >> 31);
    return 0u - static_cast<uint32_t>(((x ^ m) - m) >= bound);
}

}  // namespace

// Blocks of the norm check.
constexpr int kBlock = 64;
static_assert(TAMOK_N % kBlock == 0);

// |a| >= bound is tested branch-free (over_mask: |a| as (a ^ m) - m with m
// the sign mask, in uint32_t; inputs are far inside the int32_t range, and
// even INT32_MIN maps to 2^31, which fails any bound). The coefficients are checked in blocks of 64 without a
// branch, so that the loop vectorises; returning after the first block with a
// failing coefficient leaks only which block of a rejected candidate failed:
// the caller discards that candidate, and an accepted one runs through all
// 1024 coefficients.
int32_t check_norm(const poly* a, int32_t bound) {
    const uint32_t ubound = static_cast<uint32_t>(bound);
    for (int i = 0; i < TAMOK_N; i += kBlock) {
        uint32_t over = 0;
        for (int k = i; k < i + kBlock; ++k) {
            over |= over_mask(static_cast<uint32_t>(a->coeffs[k]), ubound);
        }
        // Public: a failing coefficient rejects the candidate, which is discarded.
        if (ct_public(over != 0)) return -1;
    }
    return 0;
}

split_check_flags split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                              int32_t z_bound) {
    const uint32_t s = static_cast<uint32_t>(x_shift), uk = static_cast<uint32_t>(k);
    const uint32_t half = 1u << (s - 1), mask = (1u << s) - 1u;
    const uint32_t whalf = 1u << (uk - 1), wmask = (whalf << 1) - 1u;
    const uint32_t wb = static_cast<uint32_t>(w_bound), zb = static_cast<uint32_t>(z_bound);
    split_check_flags f{0, 0};
    for (int i = 0; i < TAMOK_N; ++i) {
        const uint32_t xi = static_cast<uint32_t>(x->coeffs[i]);
        const uint32_t lo = ((xi + half) & mask) - half;
        const uint32_t hi = static_cast<uint32_t>(static_cast<int32_t>(xi - lo) >> s);  // exact: a multiple of 2^s
        const uint32_t zi = static_cast<uint32_t>(z->coeffs[i]) + lo;
        const uint32_t wi = ((static_cast<uint32_t>(w->coeffs[i]) + hi + whalf) & wmask) - whalf;
        z->coeffs[i] = static_cast<int32_t>(zi);
        w->coeffs[i] = static_cast<int32_t>(wi);
        f.w_over |= over_mask(wi, wb);
        f.z_over |= over_mask(zi, zb);
    }
    return f;
}

uint32_t carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2, uint32_t* weight) {
    const uint32_t L = static_cast<uint32_t>(log_gamma2), b = static_cast<uint32_t>(bound);
    uint32_t over = 0, count = 0;
    for (int i = 0; i < TAMOK_N; ++i) {
        const uint32_t u = static_cast<uint32_t>(ct0->coeffs[i]) << shift;
        over |= over_mask(u, b);
        const uint32_t x = static_cast<uint32_t>(h->coeffs[i]) + (1u << L);
        const uint32_t d = (x ^ (x + u)) >> (L + 1);
        const uint32_t bit = (d | (0u - d)) >> 31;
        h->coeffs[i] = static_cast<int32_t>(bit);
        count += bit;
    }
    *weight += count;
    return over;
}

// Bit k set iff a[k] != 0, k in 0 .. 64: flags as bytes (a vectorised
// compare), then eight flags at a time gathered into eight bits by one
// multiplication: flag byte k of v lands in bit 56 + k of
// v * 0x0102040810204080, no carries.
uint64_t nonzero_mask64(const int32_t* a) {
    uint8_t nz[64];
    for (int k = 0; k < 64; ++k) nz[k] = static_cast<uint8_t>(a[k] != 0);
    uint64_t mask = 0;
    for (int q = 0; q < 8; ++q) {
        uint64_t v;
        std::memcpy(&v, nz + 8 * q, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        mask |= ((v * 0x0102040810204080ull) >> 56) << (8 * q);
    }
    return mask;
}


uint32_t pack_leading(uint8_t*, const int32_t*, uint32_t, uint32_t) { return 0; }
uint32_t unpack_leading(int32_t*, uint32_t, const uint8_t*, uint32_t) { return 0; }
bool pack_hinted_w1(uint8_t*, const poly*, const poly*, int32_t, const poly*, int32_t, uint32_t) { return false; }

}  // namespace tamok::portable
