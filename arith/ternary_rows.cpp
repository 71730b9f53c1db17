// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable row sums of a ternary product. In a file of their own, apart
// from the entry that calls them, so that a benchmark can count their calls
// (bench/kernel_tally_list.h).
#include "arith/ternary_mul.h"

namespace tamok::ternary_detail {

void mul_rows_portable(int32_t* r, const ternary_support& c, const int32_t* ext) {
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

}  // namespace tamok::ternary_detail
