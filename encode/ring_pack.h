// SPDX-License-Identifier: Apache-2.0 OR MIT
// Packing of the K polys of a ring, poly j at byte j * 128 * w. Set-dependent (K).
#pragma once

#include <cstdint>

#include "encode/pack.h"
#include "arith/ring.h"

namespace tamok::TAMOK_SET_NS {

void ring_pack(uint8_t* out, const ring* a, uint32_t w);
void ring_unpack(ring* out, const uint8_t* in, uint32_t w);

}  // namespace tamok::TAMOK_SET_NS
