// SPDX-License-Identifier: Apache-2.0 OR MIT
// Clearing of secret data that the compiler may not remove.
#pragma once

#include <cstddef>
#include <cstring>

namespace tamok {

// Zeroes n bytes at p. The empty asm statement takes p as input and clobbers
// memory, so the compiler must assume the zeroed bytes are read afterwards
// and cannot drop the memset as a dead store, even right before the object
// goes out of scope or is freed.
inline void secure_clear(void* p, std::size_t n) {
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

template <class T>
inline void secure_clear(T& object) {
    secure_clear(&object, sizeof object);
}

// Zeroes kBytes of stack just below the caller's frame, where the frames of
// the functions it has just called lay. Kernels such as the SM3 compressions
// keep words derived from their input (the message schedule, spilled
// registers) in frames of their own that no caller can reach otherwise;
// callers that hashed a secret call this afterwards.
template <std::size_t kBytes = 8192>
[[gnu::noinline]] void secure_clear_stack() {
    unsigned char below[kBytes];
    secure_clear(below, sizeof below);
}

}  // namespace tamok
