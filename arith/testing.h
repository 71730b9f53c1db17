// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations only the tests and primcheck call (the
// library's own are arith/polyops.h's, with the same wrapping rules).
// Defined in arith/polyops.cpp.
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

void poly_add(poly* r, const poly* a, const poly* b);
void poly_sub(poly* r, const poly* a, const poly* b);
void poly_reduce_pow2(poly* r, const poly* a, int32_t k);
void poly_compress(poly* a, int32_t d);
void poly_decompress(poly* a, int32_t d);

}  // namespace tamok
