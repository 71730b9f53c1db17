// SPDX-License-Identifier: Apache-2.0 OR MIT
// SM3 over bit strings, the counter-mode XOF, HMAC-SM3 and pseudohash.
// Set-independent. The exported C functions (pseudoXOF, sm3hash, pseudohash)
// are declared in <tamok/sign.h>.
//
// Bit strings are a byte buffer plus a length in bits, most significant bit
// first; the low bits of a partial last byte are ignored on input and written
// as zero on output.
#pragma once

#include <array>
#include <cstdint>

#include "tamok/sign.h"

namespace tamok {

// SM3 initial chaining value.
inline constexpr std::array<uint32_t, 8> kSm3Iv = {0x7380166fu, 0x4914b2b9u, 0x172442d7u, 0xda8a0600u,
                                                   0xa96f30bcu, 0x163138aau, 0xe38dee4du, 0xb0fb0e4eu};

// Applies the SM3 compression function to nblocks consecutive 64-byte blocks
// (the compress entry of native::active(); all tables give identical results).
void sm3_bit_compress(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks);

// SM3 digest of the first bits bits of msg (most significant bit first).
void sm3_bit(const uint8_t* msg, uint64_t bits, uint8_t digest[32]);
// Writes the eight chaining words big-endian (the SM3 digest of a finished state).
void sm3_store_digest(const uint32_t state[8], uint8_t digest[32]);

// pseudoXOF of the whole-byte concatenation a || b, without forming it.
// Identical to pseudoXOF(out_bits, a||b, 8 * (a_len + b_len), out). Either
// pointer may be null when its length is 0.
void pseudoXOF_concat(uint64_t out_bits, const uint8_t* a, uint64_t a_len, const uint8_t* b,
                      uint64_t b_len, uint8_t* out);

// pseudoXOF of n (0..8; more fails an assertion) messages of the same length
// in_bits at once: out[m] receives pseudoXOF(out_bits, in[m], in_bits). The
// messages' blocks go through the lanes of the SM3 backend side by side, so
// eight messages cost about as much as the longest single one.
void pseudoXOF_x8(int n, uint64_t out_bits, const uint8_t* const* in, uint64_t in_bits, uint8_t* const* out);

// HMAC-SM3 of bits bits of msg under the library key; 0, or -2 on allocation failure.
int hmac(const uint8_t* msg, uint64_t bits, uint8_t out[32]);

}  // namespace tamok
