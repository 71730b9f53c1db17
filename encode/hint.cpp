// SPDX-License-Identifier: Apache-2.0 OR MIT
// Infinity-norm check, hint application and the packed w1 of a hinted
// commitment (set-independent).
#include "encode/hint.h"

#include "encode/encode_avx2.h"
#include "encode/pack.h"
#include "native/x86_64/avx512/encode.h"
#include "platform/cpu.h"
#include "platform/ct.h"
#include "platform/secure_clear.h"

namespace tamok {

namespace {

// |x| >= bound, branch-free, as all ones or zero (x as a 32-bit word;
// INT32_MIN maps to 2^31, over any bound).
uint32_t over_mask(uint32_t x, uint32_t bound) {
    const uint32_t m = 0u - (x >> 31);
    return 0u - static_cast<uint32_t>(((x ^ m) - m) >= bound);
}

}  // namespace

// |a| >= bound is tested branch-free (over_mask: |a| as (a ^ m) - m with m
// the sign mask, in uint32_t; inputs are far inside the int32_t range, and
// even INT32_MIN maps to 2^31, which fails any bound). The coefficients are checked in blocks of 64 without a
// branch, so that the loop vectorises; returning after the first block with a
// failing coefficient leaks only which block of a rejected candidate failed:
// the caller discards that candidate, and an accepted one runs through all
// 1024 coefficients.
namespace norm_detail {

int32_t check_norm_portable(const poly* a, int32_t bound) {
    const uint32_t ubound = static_cast<uint32_t>(bound);
    for (int i = 0; i < TAMOK_N; i += kNormBlock) {
        uint32_t over = 0;
        for (int k = i; k < i + kNormBlock; ++k) {
            over |= over_mask(static_cast<uint32_t>(a->coeffs[k]), ubound);
        }
        // Public: a failing coefficient rejects the candidate, which is discarded.
        if (ct_public(over != 0)) return -1;
    }
    return 0;
}

}  // namespace norm_detail

int32_t poly_check_norm(const poly* a, int32_t bound) {
#if TAMOK_HAVE_AVX2
    if (cpu::use_avx2()) {
        for (int i = 0; i < TAMOK_N; i += norm_detail::kNormBlock) {
            // Public: as in the portable loop.
            if (ct_public(encode_avx2::block_over_bound(a->coeffs + i, bound))) return -1;
        }
        return 0;
    }
#endif
    return norm_detail::check_norm_portable(a, bound);
}

// r1_i += 1 if h_i != 0 and r0_i >= 0; r1_i -= 1 if h_i != 0 and r0_i < 0.
// Branch-free (r0 comes from the commitment): delta = (1 - 2 * sign(r0)) masked
// by h != 0, added in uint32_t (r1 is reduced later by packing at width W1_BITS).
void poly_apply_hint(poly* r1, const poly* r0, const poly* h) {
    for (int i = 0; i < TAMOK_N; ++i) {
        const uint32_t neg = static_cast<uint32_t>(r0->coeffs[i]) >> 31;
        const uint32_t hv = h != nullptr ? static_cast<uint32_t>(h->coeffs[i]) : 0u;
        const uint32_t on = 0u - ((hv | (0u - hv)) >> 31);  // all ones iff h_i != 0
        const uint32_t delta = (1u - 2u * neg) & on;
        r1->coeffs[i] = static_cast<int32_t>(static_cast<uint32_t>(r1->coeffs[i]) + delta);
    }
}

namespace hint_detail {

void pack_hinted_w1_portable(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                             uint32_t w1_bits) {
    const uint32_t ud = static_cast<uint32_t>(d);
    const uint32_t half = 1u << (ud - 1), mask = (1u << ud) - 1u;
    poly r1;
    for (int i = 0; i < TAMOK_N; ++i) {
        uint32_t x = static_cast<uint32_t>(w->coeffs[i]);
        if (v != nullptr) x -= static_cast<uint32_t>(v->coeffs[i]) << v_shift;
        const uint32_t lo = ((x + half) & mask) - half;
        const uint32_t hi = static_cast<uint32_t>(static_cast<int32_t>(x - lo) >> ud);
        const uint32_t hv = h != nullptr ? static_cast<uint32_t>(h->coeffs[i]) : 0u;
        const uint32_t on = 0u - ((hv | (0u - hv)) >> 31);  // all ones iff h_i != 0
        r1.coeffs[i] = static_cast<int32_t>(hi + ((1u - 2u * (lo >> 31)) & on));
    }
    poly_pack(out, &r1, w1_bits);
    secure_clear(r1);  // w may be secret (a signer's commitment)
}

split_check_flags split_check_portable(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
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

uint32_t carry_hint_portable(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2,
                             uint32_t* weight) {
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

}  // namespace hint_detail

split_check_flags poly_split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                                   int32_t z_bound) {
#if TAMOK_HAVE_AVX512
    if (cpu::use_avx512()) return avx512::split_check(z, w, x, x_shift, k, w_bound, z_bound);
#endif
#if TAMOK_HAVE_AVX2
    if (cpu::use_avx2()) return encode_avx2::split_check(z->coeffs, w->coeffs, x->coeffs, x_shift, k, w_bound, z_bound);
#endif
    return hint_detail::split_check_portable(z, w, x, x_shift, k, w_bound, z_bound);
}

uint32_t poly_carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2,
                         uint32_t* weight) {
#if TAMOK_HAVE_AVX512
    if (cpu::use_avx512()) return avx512::carry_hint(h, ct0, shift, bound, log_gamma2, weight);
#endif
#if TAMOK_HAVE_AVX2
    if (cpu::use_avx2()) return encode_avx2::carry_hint(h->coeffs, ct0->coeffs, shift, bound, log_gamma2, weight);
#endif
    return hint_detail::carry_hint_portable(h, ct0, shift, bound, log_gamma2, weight);
}

void poly_pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                         uint32_t w1_bits) {
#if TAMOK_HAVE_AVX2
    if (w1_bits <= 8 && cpu::use_avx2()) {
        encode_avx2::pack_hinted_w1(out, w->coeffs, v != nullptr ? v->coeffs : nullptr, v_shift,
                                    h != nullptr ? h->coeffs : nullptr, d, w1_bits);
        return;
    }
#endif
    hint_detail::pack_hinted_w1_portable(out, w, v, v_shift, h, d, w1_bits);
}

}  // namespace tamok
