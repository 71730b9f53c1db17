// SPDX-License-Identifier: Apache-2.0 OR MIT
// The XOF entries that run on a given table of native/api.h, whose SM3
// entries (compress, compress_x8, compress_x16, compress_digests) they use.
#pragma once

#include <cstdint>

#include "native/api.h"

namespace tamok::sm3 {

// (kLanes, kMaxLanes and the round constants: native/types.h.)

// pseudoXOF, pseudoXOF_concat and pseudoXOF_x8 on the given backend.
void xof(const native::backend& be, uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out);
void xof_concat(const native::backend& be, uint64_t out_bits, const uint8_t* a, uint64_t a_len, const uint8_t* b,
                uint64_t b_len, uint8_t* out);
void xof_x8(const native::backend& be, int n, uint64_t out_bits, const uint8_t* const* in, uint64_t in_bits,
            uint8_t* const* out);
// The same for n messages P_m || in[m] whose first prefix_bytes (a multiple
// of 64, possibly 0) are already compressed: h0[m] is the chaining state
// after P_m. Lets a prefix shared by many messages be compressed once.
void xof_x8_after(const native::backend& be, int n, const uint32_t (*h0)[8], uint64_t prefix_bytes, uint64_t out_bits,
                  const uint8_t* const* in, uint64_t in_bits, uint8_t* const* out);

// The XOF as one counter at a time through the portable single-lane
// compression: the reference the lane paths are held against.
void xof_reference(uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out);

}  // namespace tamok::sm3
