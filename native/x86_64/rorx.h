// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable single-lane SM3 compression built for x86-64 CPUs with AVX2
// and BMI2 (rotations by rorx without a register copy): the same source as
// the portable kernel, shared by every x86-64 table.
#pragma once

#include <cstdint>

#include "platform/cpu.h"

#if TAMOK_HAVE_AVX2
namespace tamok::x86_64 {

void sm3_compress_rorx(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks);
// The lanes one by one through sm3_compress_rorx.
void sm3_compress_x8_rorx(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);

}  // namespace tamok::x86_64
#endif
