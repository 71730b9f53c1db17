// SPDX-License-Identifier: Apache-2.0 OR MIT
// Power2round of the rounded product into packed t0 and t1, and the packed
// high bits of the commitment.
#include "encode/rounding.h"

#include <cstddef>

#include "encode/hint.h"
#include "encode/pack.h"
#include "native/api.h"
#include "platform/secure_clear.h"

namespace tamok::TAMOK_SET_NS {

// b in [0, P - 1]: t0 in [-2^(D-1), 2^(D-1) - 1] packs exactly at width D;
// t1 in [0, P / 2^D] is stored modulo 2^T1_BITS by the packing (the top value
// 2^T1_BITS wraps; every consumer uses t1 modulo that power of two).
// Poly by poly through two scratch polys, wiped afterwards (t0 is secret).
void ring_power2round_and_pack(uint8_t* t0, uint8_t* t1, const ring* b) {
    poly lo;
    poly hi;
    for (int j = 0; j < TAMOK_K; ++j) {
        poly_power2round(&lo, &hi, &b->x[j], TAMOK_SIGN_D);
        poly_pack(t0 + static_cast<size_t>(j) * 128u * TAMOK_SIGN_D, &lo, TAMOK_SIGN_D);
        poly_pack(t1 + static_cast<size_t>(j) * 128u * TAMOK_SIGN_T1_BITS, &hi, TAMOK_SIGN_T1_BITS);
    }
    secure_clear(lo);
    secure_clear(hi);
}

// One pass per poly: the table's packing kernel where it takes the widths,
// else round_split (e over the poly of as) and the three packers. Only e
// mod 2^ETA_BITS is stored, which is the true rounding error even where the
// reduction of b modulo P made the 32-bit difference off by 2^24.
void ring_round_split_and_pack(uint8_t* e, uint8_t* t0, uint8_t* t1, ring* as) {
    const native::backend& be = native::active();
    poly lo;
    poly hi;
    bool scratch = false;
    for (int j = 0; j < TAMOK_K; ++j) {
        poly* x = &as->x[j];
        uint8_t* ej = e + static_cast<size_t>(j) * 128u * TAMOK_SIGN_ETA_BITS;
        uint8_t* t0j = t0 + static_cast<size_t>(j) * 128u * TAMOK_SIGN_D;
        uint8_t* t1j = t1 + static_cast<size_t>(j) * 128u * TAMOK_SIGN_T1_BITS;
        if (be.round_split_pack(ej, t0j, t1j, x, TAMOK_SIGN_LOG_Q, TAMOK_SIGN_LOG_P, TAMOK_SIGN_D)) continue;
        be.round_split(x, &lo, &hi, x, TAMOK_SIGN_LOG_Q, TAMOK_SIGN_LOG_P, TAMOK_SIGN_D);
        scratch = true;
        poly_pack(ej, x, TAMOK_SIGN_ETA_BITS);
        poly_pack(t0j, &lo, TAMOK_SIGN_D);
        poly_pack(t1j, &hi, TAMOK_SIGN_T1_BITS);
    }
    if (scratch) {
        secure_clear(lo);
        secure_clear(hi);
    }
}

// w in [-Q/2, Q/2 - 1]: w1 = (w + 2^L) >> (L + 1) lies in [-2^(22-L), 2^(22-L)];
// the top value wraps to -2^(22-L) at width W1_BITS = 23 - L. The sum is formed
// in uint32_t so that no input can overflow. Branch-free: w depends on y.
void ring_w1(uint8_t* w1, const ring* w) {
    constexpr uint32_t L = static_cast<uint32_t>(TAMOK_SIGN_LOG_GAMMA2);
    static_assert(TAMOK_SIGN_W1_BITS == TAMOK_SIGN_LOG_Q - TAMOK_SIGN_LOG_GAMMA2 - 1);
    // HB(x) = (x + 2^L) >> (L + 1) is the high part of power2round at L + 1:
    // x - lo = (x + 2^L) with its low L + 1 bits cleared.
    for (int j = 0; j < TAMOK_K; ++j) {
        poly_pack_hinted_w1(w1 + static_cast<size_t>(j) * 128u * TAMOK_SIGN_W1_BITS, &w->x[j], nullptr, 0, nullptr,
                            static_cast<int32_t>(L + 1), TAMOK_SIGN_W1_BITS);
    }
}

}  // namespace tamok::TAMOK_SET_NS
