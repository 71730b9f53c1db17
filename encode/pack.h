// SPDX-License-Identifier: Apache-2.0 OR MIT
// Fixed-width packing of polys: coefficient a is stored as the w-bit field
// (2^(w-1) - 1 - a) mod 2^w, fields back to back in a least-significant-bit-
// first stream of 128 * w bytes per poly. Widths 1..31.
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

void poly_pack(uint8_t* out, const poly* a, uint32_t w);
// Decodes the first n fields (n a multiple of 8) into out[0..n); reads n * w / 8 bytes.
void subpoly_unpack(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);
void poly_unpack(poly* out, const uint8_t* in, uint32_t w);

}  // namespace tamok
