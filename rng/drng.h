// SPDX-License-Identifier: Apache-2.0 OR MIT
// Hash_DRBG with SM3 (instantiate and generate), 440-bit seed length. The
// exported functions and the state type are declared in <tamok/sign.h>.
#pragma once

#include <cstdint>

#include "tamok/sign.h"

namespace tamok {

inline constexpr int kDrngSeedBytes = 55;  // 440-bit seed length

// Hash_df for 440 output bits: buf holds len input bytes and receives 55 output
// bytes (buf must hold max(len, 55) bytes). Returns 0, or -2 if it could not
// allocate (buf then unchanged).
int SM3_df(uint8_t* buf, uint64_t len);

}  // namespace tamok
