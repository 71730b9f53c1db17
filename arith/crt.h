// SPDX-License-Identifier: Apache-2.0 OR MIT
// Recombination of residues modulo p1 and p2 (its constants: native/types.h).
// Set-independent.
#pragma once

#include <cstdint>

#include "arith/ntt.h"
#include "arith/poly.h"

namespace tamok {

// The integer congruent to res1 mod p1 and res2 mod p2 in [-(P-3)/2, (P+1)/2], P = p1 p2.
// Domain: res1 in (-p1, p1), res2 in (-p2, p2).
int64_t crt(int32_t res1, int32_t res2);
// r[i] = crt(res1[i], res2[i]) reduced centred modulo 2^24, in [-2^23, 2^23 - 1].
// Runs the kernel of native::active() (native/api.h); r may be res1 or res2.
void poly_crt(poly* r, const poly* res1, const poly* res2);

}  // namespace tamok
