// SPDX-License-Identifier: Apache-2.0 OR MIT
// The challenge poly: TAU coefficients +-1 placed from the XOF of c_tilde.
#pragma once

#include <cstdint>

#include "arith/ring.h"

namespace tamok::TAMOK_SET_NS {

// 0 on success; -1 if the 255 index blocks ran out (the output must not be used).
// seed holds TAMOK_SIGN_CTILDE_LEN bytes.
int poly_sampleInBall(poly* c, const uint8_t* seed);

}  // namespace tamok::TAMOK_SET_NS
