// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable kernels of a product with a ternary poly: its support masks
// and the row sums.
#include "native/portable/kernels.h"

namespace tamok::portable {

using ternary_detail::kMaskWords;
using ternary_detail::kPortableBlock;

void ternary_masks(const poly* c, uint64_t* plus, uint64_t* minus) {
    for (int w = 0; w < kMaskWords; ++w) {
        uint64_t p = 0, m = 0;
        for (int k = 0; k < 64; ++k) {
            const int32_t v = c->coeffs[64 * w + k];
            p |= static_cast<uint64_t>(v == 1) << k;
            m |= static_cast<uint64_t>(v == -1) << k;
        }
        plus[w] = p;
        minus[w] = m;
    }
}

void ternary_rows(int32_t* r, const ternary_support& c, const int32_t* ext) {
    // Sixteen sums at a time: four 128-bit registers where the compiler
    // vectorises for the baseline target.
    constexpr int B = kPortableBlock;
    for (int k0 = 0; k0 < TAMOK_N; k0 += B) {
        // Sums in uint32_t: they are exact (the callers' bounds), and the
        // unsigned form keeps any wrap defined.
        uint32_t acc[B] = {};
        for (int t = 0; t < c.plus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int i = 0; i < B; ++i) acc[i] += static_cast<uint32_t>(row[i]);
        }
        for (int t = c.plus; t < c.plus + c.minus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int i = 0; i < B; ++i) acc[i] -= static_cast<uint32_t>(row[i]);
        }
        for (int i = 0; i < B; ++i) r[k0 + i] = static_cast<int32_t>(acc[i]);
    }
}

}  // namespace tamok::portable
