// SPDX-License-Identifier: Apache-2.0 OR MIT
// The global generator drng_algorithm: its lock, and the library's own draws
// from it.
#pragma once

#include <cstdint>
#include <mutex>

#include "tamok/export.h"
#include "tamok/sign.h"

namespace tamok {

// Writes bits / 8 bytes from drng_algorithm (bits a multiple of 8) and
// returns 0, or returns -1 and writes nothing if the generator was never
// instantiated (its state is all zero). Draws are serialised by one lock, so
// concurrent callers always get distinct output. Exported, although internal:
// the shared libraries of all sets must take the one lock of libtamok_common.
TAMOK_SIGN_API int draw_global_random(uint8_t* out, uint64_t bits);

// The lock under which drng_algorithm is read and written: by the draws
// above and by init_random_number and get_random_number when they are given
// the global state. Not exported; everything that takes it is in
// libtamok_common. A forked child holds its copy of drng_algorithm as never
// seeded (and the lock free), so parent and child never draw the same bytes.
std::mutex& global_drng_lock();

// Hash_DRBG generation on *st, which the caller owns or has locked.
void drbg_generate(drng_state* st, uint8_t* out, uint64_t bits);

}  // namespace tamok
