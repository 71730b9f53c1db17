// SPDX-License-Identifier: Apache-2.0 OR MIT
// Infinity-norm check, hint application and the packed w1 of a hinted
// commitment (set-independent).
#include "encode/hint.h"

#include "encode/encode_avx2.h"
#include "encode/pack.h"
#include "platform/cpu.h"
#include "platform/ct.h"
#include "platform/secure_clear.h"

namespace tamok {

// |a| is formed branch-free as (a ^ m) - m with m the sign mask, in uint32_t
// (inputs are far inside the int32_t range; even INT32_MIN maps to 2^31, which
// fails any bound). The coefficients are checked in blocks of 64 without a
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
            const uint32_t x = static_cast<uint32_t>(a->coeffs[k]);
            const uint32_t m = 0u - (x >> 31);
            const uint32_t mag = (x ^ m) - m;
            over |= static_cast<uint32_t>(mag >= ubound);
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

}  // namespace hint_detail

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
