// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations on the K polys of a ring.
#include "arith/ring_ops.h"
#include "arith/ring_testing.h"

namespace tamok::TAMOK_SET_NS {

// As poly_round_xtoy, per poly.
void ring_round_xtoy(ring* r, const ring* a, int32_t x, int32_t y) {
    for (int j = 0; j < TAMOK_K; ++j) poly_round_xtoy(&r->x[j], &a->x[j], x, y);
}

// As poly_shift, per poly.
void ring_shift(ring* a, int32_t s) {
    for (int j = 0; j < TAMOK_K; ++j) poly_shift(&a->x[j], s);
}

// s in 0..31, any inputs: a - b 2^s modulo 2^32 (unsigned, wrapping).
void ring_shift_and_sub(ring* r, const ring* a, const ring* b, int32_t s) {
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) {
            const uint32_t v = static_cast<uint32_t>(a->x[j].coeffs[i]) -
                               (static_cast<uint32_t>(b->x[j].coeffs[i]) << s);
            r->x[j].coeffs[i] = static_cast<int32_t>(v);
        }
    }
}

}  // namespace tamok::TAMOK_SET_NS
