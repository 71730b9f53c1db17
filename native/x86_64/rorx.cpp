// SPDX-License-Identifier: Apache-2.0 OR MIT
// The rorx build of the single-lane compression, and the table that runs the
// portable kernels with it: what a CPU with AVX2 and BMI2 runs when the
// vector kernels are switched off (TAMOK_SIGN_PORTABLE=1).
#include "native/x86_64/rorx.h"

#if TAMOK_HAVE_AVX2

#include "native/portable/kernels.h"
#include "native/portable/sm3_rounds.h"
#include "native/x86_64/tables.h"

namespace tamok::x86_64 {

TAMOK_TARGET_AVX2 void sm3_compress_rorx(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks) {
    native::sm3_rounds::compress_blocks(state, blocks, nblocks);
}

void sm3_compress_x8_rorx(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks) {
    for (int l = 0; l < lanes; ++l) sm3_compress_rorx(states[l], blocks[l], nblocks);
}

namespace {
constexpr native::backend make_table() {
    native::backend t = portable::kTable;
    t.name = "portable-rorx";
    t.runs = cpu::avx2_supported;
    t.compress = sm3_compress_rorx;
    t.compress_x8 = sm3_compress_x8_rorx;
    return t;
}
}  // namespace

const native::backend portable_rorx = make_table();

}  // namespace tamok::x86_64

#endif
