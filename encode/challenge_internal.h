// SPDX-License-Identifier: Apache-2.0 OR MIT
// The placement of the challenge's signs, separated from the XOF so that tests
// can drive it with chosen index blocks.
#pragma once

#include <cstdint>

#include "arith/ring.h"

namespace tamok::TAMOK_SET_NS::ball_detail {

inline constexpr int kSignBytes = 11;    // 88-bit sign block, the same in every set
inline constexpr int kBlockBytes = 80;   // 640-bit index block: 64 ten-bit indices
inline constexpr int kMaxBlocks = 255;   // counters 1 .. 255

// The 64 little-endian ten-bit indices of an index block, four per five bytes.
inline void unpack_indices(uint16_t idx[64], const uint8_t block[kBlockBytes]) {
    for (int g = 0; g < 16; ++g) {
        const uint8_t* b = block + 5 * g;
        idx[4 * g + 0] = static_cast<uint16_t>(b[0] | ((b[1] & 0x03) << 8));
        idx[4 * g + 1] = static_cast<uint16_t>((b[1] >> 2) | ((b[2] & 0x0F) << 6));
        idx[4 * g + 2] = static_cast<uint16_t>((b[2] >> 4) | ((b[3] & 0x3F) << 4));
        idx[4 * g + 3] = static_cast<uint16_t>((b[3] >> 6) | (b[4] << 2));
    }
}

// Clears c and places TAU signs: positions j = N - TAU .. N - 1 in turn take
// the value at the next accepted index x <= j, and x takes sign bit t.
// next_block(uint8_t* block) fills the next 80-byte index block; it is called
// at most 255 times. Returns 0, or -1 when the 255 blocks ran out.
// Works on public data (the challenge seed is part of the signature).
template <class NextBlock>
int place_signs(poly* c, const uint8_t signs[kSignBytes], NextBlock&& next_block) {
    for (int i = 0; i < TAMOK_N; ++i) c->coeffs[i] = 0;
    uint8_t block[kBlockBytes];
    uint16_t idx[64];
    int blocks = 0;
    int used = 64;
    int t = 0;
    for (int j = TAMOK_N - TAMOK_SIGN_TAU; j < TAMOK_N;) {
        if (used == 64) {
            if (blocks == kMaxBlocks) return -1;
            next_block(block);
            ++blocks;
            unpack_indices(idx, block);
            used = 0;
        }
        const int x = idx[used++];
        if (x > j) continue;  // rejected; the index is not reused
        c->coeffs[j] = c->coeffs[x];
        c->coeffs[x] = 1 - 2 * ((signs[t / 8] >> (t % 8)) & 1);
        ++t;
        ++j;
    }
    return 0;
}

}  // namespace tamok::TAMOK_SET_NS::ball_detail
