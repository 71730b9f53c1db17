// SPDX-License-Identifier: Apache-2.0 OR MIT
// Infinity-norm check, hint application and the packed w1 of a hinted
// commitment (set-independent).
#include "encode/hint.h"

#include "encode/pack.h"
#include "native/api.h"
#include "platform/secure_clear.h"

namespace tamok {

int32_t poly_check_norm(const poly* a, int32_t bound) { return native::active().check_norm(a, bound); }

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

split_check_flags poly_split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                                   int32_t z_bound) {
    return native::active().split_check(z, w, x, x_shift, k, w_bound, z_bound);
}

uint32_t poly_carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2,
                         uint32_t* weight) {
    return native::active().carry_hint(h, ct0, shift, bound, log_gamma2, weight);
}

void poly_pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                         uint32_t w1_bits) {
    if (native::active().pack_hinted_w1(out, w, v, v_shift, h, d, w1_bits)) return;
    hint_detail::pack_hinted_w1_portable(out, w, v, v_shift, h, d, w1_bits);
}

}  // namespace tamok
