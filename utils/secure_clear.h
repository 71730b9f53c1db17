// Clearing of secret data that the compiler may not remove.
#pragma once

#include <cstddef>

namespace tamok {

// Zeroes n bytes at p. The writes go through a volatile pointer and are
// followed by a compiler barrier, so they survive even when p is about to go
// out of scope or be freed (a plain memset there is a dead store).
inline void secure_clear(void* p, std::size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0;
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

template <class T>
inline void secure_clear(T& object) {
    secure_clear(&object, sizeof object);
}

}  // namespace tamok
