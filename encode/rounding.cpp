// SPDX-License-Identifier: Apache-2.0 OR MIT
// Power2round: r = r1 * 2^d + r0 with r0 centred.
#include "encode/rounding.h"

namespace tamok {

// Any int32_t r, 1 <= d <= 30. The sum r + 2^(d-1) and the difference r - r0
// are formed in uint32_t (wrapping modulo 2^32, as the coefficient arithmetic
// does); r0 lies in [-2^(d-1), 2^(d-1) - 1] and r1 = (r - r0) >> d is an
// arithmetic shift of an exact multiple of 2^d. Branch-free: r may be secret.
void poly_power2round(poly* r0, poly* r1, const poly* r, int32_t d) {
    const uint32_t ud = static_cast<uint32_t>(d);
    const uint32_t half = 1u << (ud - 1);
    const uint32_t mask = (1u << ud) - 1u;
    for (int i = 0; i < TAMOK_N; ++i) {
        const uint32_t x = static_cast<uint32_t>(r->coeffs[i]);
        const uint32_t lo = ((x + half) & mask) - half;
        const int32_t hi = static_cast<int32_t>(x - lo) >> ud;
        r0->coeffs[i] = static_cast<int32_t>(lo);
        r1->coeffs[i] = hi;
    }
}

}  // namespace tamok
