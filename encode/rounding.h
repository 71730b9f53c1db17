// SPDX-License-Identifier: Apache-2.0 OR MIT
// Power2round and the commitment's high bits.
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

// r = r1 * 2^d + r0 with r0 in [-2^(d-1), 2^(d-1) - 1]; 1 <= d <= 30.
void poly_power2round(poly* r0, poly* r1, const poly* r, int32_t d);

}  // namespace tamok

#if defined(TAMOK_SIGN_SET_A) || defined(TAMOK_SIGN_SET_B) || defined(TAMOK_SIGN_SET_C)
#include "arith/ring.h"

namespace tamok::TAMOK_SET_NS {

// t0 packed at width D, t1 at width T1_BITS, poly by poly.
void ring_power2round_and_pack(uint8_t* t0, uint8_t* t1, const ring* b);
// Key generation's last pass over as = A s (in [-2^23, 2^23 - 1]): b =
// round(as) to LOG_P bits, the rounding error as - 2^ETA_BITS b packed at
// width ETA_BITS into e, and b split into t0 and t1 packed as by
// ring_power2round_and_pack; poly by poly. as may be left holding the
// errors (secret, as t0 is: the caller's to wipe).
void ring_round_split_and_pack(uint8_t* e, uint8_t* t0, uint8_t* t1, ring* as);
// High bits (w + 2^L) >> (L + 1) of every coefficient, packed at width W1_BITS.
void ring_w1(uint8_t* w1, const ring* w);

}  // namespace tamok::TAMOK_SET_NS
#endif
