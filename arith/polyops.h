// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations. Sums, differences and left shifts wrap modulo
// 2^32; right shifts are arithmetic. Every output may be the same poly as an
// input.
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

void poly_add(poly* r, const poly* a, const poly* b);
void poly_sub(poly* r, const poly* a, const poly* b);
void poly_reduce_pow2(poly* r, const poly* a, int32_t k);
void poly_round_xtoy(poly* r, const poly* a, int32_t x, int32_t y);
void poly_compress(poly* a, int32_t d);
void poly_decompress(poly* a, int32_t d);
void poly_shift(poly* a, int32_t s);

}  // namespace tamok
