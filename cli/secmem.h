// SPDX-License-Identifier: Apache-2.0 OR MIT
// Keeping the tool's secrets out of core dumps, swap and freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tamok::cli {

// Before the process holds a secret key: no core file (RLIMIT_CORE 0) and
// not dumpable (PR_SET_DUMPABLE 0, which also keeps other processes of the
// same user from attaching a debugger or reading /proc/PID/mem). Called
// again it does nothing more; failures are ignored (best effort, the limit
// can only be lowered).
void protect_process();

// Writes one line on standard error, the first time a buffer that holds a
// secret key or seed could not be locked (the memory-lock limit, as
// ulimit -l or prlimit --memlock set it, is too low): the key may then be
// written to swap. Later calls in the process write nothing.
void warn_unlocked_key();

// A fixed-size buffer for a secret (a key, its armor text, a seed, signing
// randomness) in pages of its own: locked in memory (mlock, best effort),
// left out of core dumps (MADV_DONTDUMP), and wiped before it is unmapped.
class SecretBuffer {
public:
    explicit SecretBuffer(std::size_t capacity);
    ~SecretBuffer();
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    uint8_t* data() { return p_; }
    const uint8_t* data() const { return p_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    void set_size(std::size_t n) { size_ = n; }
    std::span<uint8_t> span() { return {p_, capacity_}; }
    std::string_view view() const { return {reinterpret_cast<const char*>(p_), size_}; }
    // Whether mlock succeeded (a lowered RLIMIT_MEMLOCK may refuse it).
    bool locked() const { return locked_; }

private:
    uint8_t* p_;
    std::size_t capacity_;
    std::size_t mapped_;
    std::size_t size_ = 0;
    bool locked_ = false;
};

}  // namespace tamok::cli
