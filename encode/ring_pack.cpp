// SPDX-License-Identifier: Apache-2.0 OR MIT
// Ring packing: the K packed polys back to back, poly j at byte j * 128 * w.
#include "encode/ring_pack.h"

#include <cstddef>

namespace tamok::TAMOK_SET_NS {

void ring_pack(uint8_t* out, const ring* a, uint32_t w) {
    for (int j = 0; j < TAMOK_K; ++j) poly_pack(out + static_cast<size_t>(j) * 128u * w, &a->x[j], w);
}

void ring_unpack(ring* out, const uint8_t* in, uint32_t w) {
    for (int j = 0; j < TAMOK_K; ++j) poly_unpack(&out->x[j], in + static_cast<size_t>(j) * 128u * w, w);
}

}  // namespace tamok::TAMOK_SET_NS
