// SPDX-License-Identifier: Apache-2.0 OR MIT
// pseudoXOF over a whole-byte input that arrives in pieces, and the saved
// state after a prefix that many messages share.
//
// Absorbing compresses each completed 64-byte block once; squeezing finishes
// every output block from the saved chaining state with its own counter, as
// pseudoXOF does, so the result equals pseudoXOF of the concatenated input.
// A stream that has absorbed a prefix P is never changed by squeezing, so it
// serves every later message P || rest: the blocks of P are compressed once
// however many messages follow (the masking streams of every attempt after
// rho', c_tilde after mu, the challenge's counters after its seed, mu after
// tr for a prepared key).
#pragma once

#include <cstdint>

namespace tamok {

namespace native {
struct backend;
}

struct xof_stream {
    uint32_t h[8];       // chaining state after the whole blocks absorbed
    uint8_t buf[64];     // the partial block, buf[0 .. total % 64)
    uint64_t total;      // bytes absorbed; at most 2^61 - 1 (the caller checks)

    void init();
    void absorb(const uint8_t* p, uint64_t n);
    // out_bits of output (whole bytes only: out_bits % 8 == 0, at most 2^16).
    // Leaves the stream unchanged, so it can be squeezed again.
    void squeeze(uint64_t out_bits, uint8_t* out) const;
    // out = pseudoXOF(out_bits, absorbed || rest), rest of rest_bytes (rest
    // may be null when rest_bytes is 0), without changing the stream.
    void squeeze_with(const uint8_t* rest, uint64_t rest_bytes, uint64_t out_bits, uint8_t* out) const;
    // The same for n (1..8) rests of rest_bytes each, through the lanes of
    // be: out[m] = pseudoXOF(out_bits, absorbed || rest[m]). The rests are
    // read where they are; only a partial block of the stream is copied.
    void squeeze_x8(const native::backend& be, int n, const uint8_t* const* rest, uint64_t rest_bytes,
                    uint64_t out_bits, uint8_t* const* out) const;
};

}  // namespace tamok
