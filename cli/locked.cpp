// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/locked.h"

#include <sodium.h>

#include "cli/failure.h"

namespace tamok::cli {

void sodium_ready() {
    if (sodium_init() < 0) fail("cannot initialise libsodium");
}

LockedBytes::LockedBytes(std::size_t n) : p_(std::make_unique<uint8_t[]>(n)), n_(n) {
    sodium_ready();
    locked_ = sodium_mlock(p_.get(), n_) == 0;
}

// sodium_munlock wipes the bytes before it unlocks them, also where the lock
// had been refused.
LockedBytes::~LockedBytes() { (void)sodium_munlock(p_.get(), n_); }

}  // namespace tamok::cli
