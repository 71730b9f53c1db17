// SPDX-License-Identifier: Apache-2.0 OR MIT
// The counter-mode XOF (pseudoXOF of <tamok/sign.h>) over whole-byte
// concatenations and over several messages at once. Bit strings as in
// hash/sm3.h.
#pragma once

#include <cstdint>

#include "hash/sm3.h"

namespace tamok {

// pseudoXOF of the whole-byte concatenation a || b, without forming it.
// Identical to pseudoXOF(out_bits, a||b, 8 * (a_len + b_len), out). Either
// pointer may be null when its length is 0.
void pseudoXOF_concat(uint64_t out_bits, const uint8_t* a, uint64_t a_len, const uint8_t* b,
                      uint64_t b_len, uint8_t* out);

}  // namespace tamok
