// SPDX-License-Identifier: Apache-2.0 OR MIT
// pseudoXOF over a whole-byte input that arrives in pieces.
//
// Absorbing compresses each completed 64-byte block once; squeezing finishes
// every output block from the saved chaining state with its own counter, as
// pseudoXOF does, so the result equals pseudoXOF of the concatenated input.
#pragma once

#include <cstdint>

namespace tamok {

struct xof_stream {
    uint32_t h[8];       // chaining state after the whole blocks absorbed
    uint8_t buf[64];     // the partial block, buf[0 .. total % 64)
    uint64_t total;      // bytes absorbed; at most 2^61 - 1 (the caller checks)

    void init();
    void absorb(const uint8_t* p, uint64_t n);
    // out_bits of output (whole bytes only: out_bits % 8 == 0, at most 2^16).
    // Leaves the stream unchanged, so it can be squeezed again.
    void squeeze(uint64_t out_bits, uint8_t* out) const;
};

}  // namespace tamok
