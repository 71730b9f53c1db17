// SPDX-License-Identifier: Apache-2.0 OR MIT
// Hashing entries only the tests call: the XOF of several messages at once
// on the process's backend. Defined in hash/xof.cpp.
#pragma once

#include <cstdint>

#include "hash/sm3.h"
#include "hash/xof.h"

namespace tamok {

// pseudoXOF of n (0..8; more fails an assertion) messages of the same length
// in_bits at once: out[m] receives pseudoXOF(out_bits, in[m], in_bits). The
// messages' blocks go through the lanes of the SM3 backend side by side, so
// eight messages cost about as much as the longest single one.
void pseudoXOF_x8(int n, uint64_t out_bits, const uint8_t* const* in, uint64_t in_bits, uint8_t* const* out);

}  // namespace tamok
