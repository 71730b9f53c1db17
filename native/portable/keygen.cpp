// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable kernels of key generation's rounding pass: the pass itself,
// and the packing one that takes nothing (the caller's packers in encode/
// are its reference).
#include "native/portable/kernels.h"

namespace tamok::portable {

// Unsigned arithmetic throughout, so that any x wraps with defined
// behaviour; the shifts of t1 are of a non-negative multiple of 2^d.
void round_split(poly* e, poly* t0, poly* t1, const poly* x, int32_t log_q, int32_t log_p, int32_t d) {
    const auto s = static_cast<uint32_t>(log_q - log_p);
    const uint32_t half = 1u << (s - 1);
    const uint32_t b_mask = (1u << log_p) - 1u;
    const auto ud = static_cast<uint32_t>(d);
    const uint32_t d_half = 1u << (ud - 1);
    const uint32_t d_mask = (1u << ud) - 1u;
    for (int i = 0; i < TAMOK_N; ++i) {
        const auto v = static_cast<uint32_t>(x->coeffs[i]);
        const uint32_t b = ((v + half) >> s) & b_mask;
        const uint32_t lo = ((b + d_half) & d_mask) - d_half;
        e->coeffs[i] = static_cast<int32_t>(v - (b << s));
        t0->coeffs[i] = static_cast<int32_t>(lo);
        t1->coeffs[i] = static_cast<int32_t>((b - lo) >> ud);
    }
}

bool round_split_pack(uint8_t*, uint8_t*, uint8_t*, const poly*, int32_t, int32_t, int32_t) { return false; }

}  // namespace tamok::portable
