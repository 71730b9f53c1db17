// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable SM3 compressions: one lane, and eight lanes one by one.
#include "native/portable/kernels.h"
#include "native/portable/sm3_rounds.h"

namespace tamok::portable {

void sm3_compress(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks) {
    native::sm3_rounds::compress_blocks(state, blocks, nblocks);
}

void sm3_compress_x8(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks) {
    for (int l = 0; l < lanes; ++l) sm3_compress(states[l], blocks[l], nblocks);
}

}  // namespace tamok::portable
