// SPDX-License-Identifier: Apache-2.0 OR MIT
// The library's own draws from the global generator drng_algorithm.
#pragma once

#include <cstdint>

#include "tamok/export.h"

namespace tamok {

// Writes bits / 8 bytes from drng_algorithm (bits a multiple of 8) and
// returns 0, or returns -1 and writes nothing if the generator was never
// instantiated (its state is all zero). Draws are serialised by one lock, so
// concurrent callers always get distinct output. Exported, although internal:
// the shared libraries of all sets must take the one lock of libtamok_common.
TAMOK_SIGN_API int draw_global_random(uint8_t* out, uint64_t bits);

}  // namespace tamok
