// SPDX-License-Identifier: Apache-2.0 OR MIT
// Memory for passphrases, derived keys and seeds: locked into RAM (libsodium's
// sodium_mlock, best effort: a refusal of the lock leaves it unlocked) and
// wiped with sodium_memzero when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tamok::cli {

// Initialises libsodium once; fails (exit 2) if it cannot be.
void sodium_ready();

class LockedBytes {
public:
    explicit LockedBytes(std::size_t n);
    ~LockedBytes();
    LockedBytes(const LockedBytes&) = delete;
    LockedBytes& operator=(const LockedBytes&) = delete;

    uint8_t* data() { return p_.get(); }
    const uint8_t* data() const { return p_.get(); }
    std::size_t size() const { return n_; }
    std::span<uint8_t> span() { return {p_.get(), n_}; }
    std::span<const uint8_t> span() const { return {p_.get(), n_}; }
    // Whether the lock was granted.
    bool locked() const { return locked_; }

private:
    std::unique_ptr<uint8_t[]> p_;
    std::size_t n_;
    bool locked_ = false;
};

}  // namespace tamok::cli
