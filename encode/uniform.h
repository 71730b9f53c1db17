// SPDX-License-Identifier: Apache-2.0 OR MIT
// Deterministic expansion of a seed into a ring with coefficients uniform in
// [-2^(bits-1), 2^(bits-1) - 1]. Poly i, stream k is the XOF of seed || i || k.
// bits: 1..24; seed_len: 0..129. Set-dependent (K).
#pragma once

#include <cstdint>

#include "arith/ring.h"

namespace tamok {
struct xof_stream;
namespace native {
struct backend;
}
}  // namespace tamok

namespace tamok::TAMOK_SET_NS {

// Four streams per poly, one per quarter of 256 coefficients.
void ring_uniform_public_x4(ring* out, int bits, const uint8_t* seed, int seed_len);
// The same for the seed P || tail, where prefix has absorbed P (its blocks
// are not compressed again); tail_len: 0..8.
void ring_uniform_secret_x4_after(ring* out, int bits, const xof_stream& prefix, const uint8_t* tail,
                                  int tail_len);
// One stream (k = 0) per poly.
void ring_uniform_secret(ring* out, int bits, const uint8_t* seed, int seed_len);
// The same, and out packed at width bits (as ring_pack packs it, 128 bits
// bytes a poly) at packed: the streams' bytes themselves.
void ring_uniform_secret(ring* out, uint8_t* packed, int bits, const uint8_t* seed, int seed_len);

namespace uniform_detail {
// The same samplers on a chosen SM3 backend (the entry points above use
// native::active()), so that tests and benchmarks can hold the lanes against
// the portable kernels. secret: wipe the stream material afterwards.
void ring_uniform_x4(const native::backend& be, ring* out, int bits, const uint8_t* seed, int seed_len, bool secret);
void ring_uniform_x4_after(const native::backend& be, ring* out, int bits, const xof_stream& prefix,
                           const uint8_t* tail, int tail_len, bool secret);
void ring_uniform_whole(const native::backend& be, ring* out, int bits, const uint8_t* seed, int seed_len,
                        uint8_t* packed = nullptr);
}  // namespace uniform_detail

}  // namespace tamok::TAMOK_SET_NS
