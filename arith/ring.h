// SPDX-License-Identifier: Apache-2.0 OR MIT
// The ring types of the set of this translation unit (params/set.h).
#pragma once

#include "arith/poly.h"
#include "params/set.h"

namespace tamok::TAMOK_SET_NS {

// An element x[0] + x[1] y + ... + x[K-1] y^(K-1) of Z[x, y]/(x^1024 + 1, y^K - (x + 2)).
struct ring {
    poly x[TAMOK_K];
};

// The transform of a ring modulo both primes: polys 0..K-1 modulo p1, K..2K-1 modulo p2.
struct ring32x2 {
    poly x[2 * TAMOK_K];
};

}  // namespace tamok::TAMOK_SET_NS
