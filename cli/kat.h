// SPDX-License-Identifier: Apache-2.0 OR MIT
// Known-answer records of a parameter set in the layout of the usual .rsp
// files, made with the library's generator from a fixed master seed.
#pragma once

#include <cstdio>

#include "cli/sets.h"

namespace tamok::cli {

// Writes "# TAMOK-SIGN set X", a blank line and count records to out:
// the master generator G is instantiated with the 48 bytes 0, 1, ..., 47;
// record i draws a 48-byte seed and a message of 33 * (i + 1) bytes from G,
// seeds the library's global generator with the seed and makes a key pair
// (sig_keygen) and a signature of the message (sig_sign). Fails on a
// library or write error. Re-seeds the global generator drng_algorithm.
void write_kat(const SetOps& set, unsigned long count, std::FILE* out);

}  // namespace tamok::cli
