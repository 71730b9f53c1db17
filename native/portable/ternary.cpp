// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable kernels of a product with a ternary poly: its support masks
// and the row sums.
// gcc's unroll-and-jam pairs the rows of the 16-bit sums (two rows per pass
// over a block), and then leaves the paired loop scalar: the 16-bit rows
// took longer than the 32-bit ones. Without it both vectorise.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-loop-unroll-and-jam")
#endif

#include <cstddef>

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

namespace {

// The sums of blocks of B outputs in unsigned words U of the rows' width:
// exact within the callers' bounds, and the unsigned form keeps any wrap
// defined. The last cast takes the residue modulo 2^(bits of U) to its
// signed value (two's complement, as C++20 defines it).
template <int B, class U, class S>
void rows(int32_t* r, const ternary_support& c, const S* ext) {
    for (int k0 = 0; k0 < TAMOK_N; k0 += B) {
        U acc[static_cast<std::size_t>(B)] = {};
        for (int t = 0; t < c.plus; ++t) {
            const S* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int i = 0; i < B; ++i) acc[i] = static_cast<U>(acc[i] + static_cast<U>(row[i]));
        }
        for (int t = c.plus; t < c.plus + c.minus; ++t) {
            const S* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int i = 0; i < B; ++i) acc[i] = static_cast<U>(acc[i] - static_cast<U>(row[i]));
        }
        for (int i = 0; i < B; ++i) r[k0 + i] = static_cast<S>(acc[i]);
    }
}

}  // namespace

void ternary_rows(int32_t* r, const ternary_support& c, const int32_t* ext) {
    // Sixteen sums at a time: four 128-bit registers where the compiler
    // vectorises for the baseline target.
    rows<kPortableBlock, uint32_t>(r, c, ext);
}

void ternary_rows16(int32_t* r, const ternary_support& c, const int16_t* ext) {
    // Thirty-two 16-bit sums, again four 128-bit registers.
    rows<2 * kPortableBlock, uint16_t>(r, c, ext);
}

}  // namespace tamok::portable
