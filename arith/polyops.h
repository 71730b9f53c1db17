// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations. Sums, differences and left shifts wrap modulo
// 2^32; right shifts are arithmetic. Every output may be the same poly as an
// input.
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

void poly_round_xtoy(poly* r, const poly* a, int32_t x, int32_t y);
void poly_shift(poly* a, int32_t s);

}  // namespace tamok
