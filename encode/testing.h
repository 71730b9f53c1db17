// SPDX-License-Identifier: Apache-2.0 OR MIT
// Hint and sampling steps only the tests and benchmarks call; the library
// forms and applies hints in one pass with the packing (encode/hint.h).
// Defined in encode/hint.cpp, encode/ring_hint.cpp and encode/uniform.cpp.
#pragma once

#include <cstdint>

#include "arith/poly.h"
#include "encode/hint.h"

namespace tamok {

// Where h_i != 0: r1_i += 1 if r0_i >= 0, else r1_i -= 1.
void poly_apply_hint(poly* r1, const poly* r0, const poly* h);

}  // namespace tamok

#if defined(TAMOK_SIGN_SET_A) || defined(TAMOK_SIGN_SET_B) || defined(TAMOK_SIGN_SET_C)
#include "encode/uniform.h"

namespace tamok::TAMOK_SET_NS {

// h_i = 1 where the high parts of a_i and b_i differ; returns the number of ones. h may be a.
uint32_t poly_make_hint(poly* h, const poly* a, const poly* b);
void ring_uniform_secret_x4(ring* out, int bits, const uint8_t* seed, int seed_len);

}  // namespace tamok::TAMOK_SET_NS
#endif
