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

}  // namespace tamok
