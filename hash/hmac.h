// SPDX-License-Identifier: Apache-2.0 OR MIT
// HMAC-SM3 under the library's key (TAMOK_HMAC_KEY_HEX), the building block
// of pseudohash (<tamok/sign.h>). Bit strings as in hash/sm3.h.
#pragma once

#include <cstdint>

namespace tamok {

// HMAC-SM3 of bits bits of msg under the library key; 0, or -2 on allocation failure.
int hmac(const uint8_t* msg, uint64_t bits, uint8_t out[32]);

}  // namespace tamok
