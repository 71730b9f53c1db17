// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations on the K polys of a ring. Set-dependent (K).
#pragma once

#include <cstdint>

#include "arith/polyops.h"
#include "arith/ring.h"

namespace tamok::TAMOK_SET_NS {

void ring_round_xtoy(ring* r, const ring* a, int32_t x, int32_t y);
void ring_shift_and_sub(ring* r, const ring* a, const ring* b, int32_t s);

}  // namespace tamok::TAMOK_SET_NS
