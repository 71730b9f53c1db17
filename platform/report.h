// SPDX-License-Identifier: Apache-2.0 OR MIT
// The library's diagnostics on standard error and the checked allocation that
// reports its own failure. Internal to the hashing and generator sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tamok::detail {

// Allocates n bytes, or reports "Memory allocation failed" with the caller's
// file and line and returns nullptr. size_ok = false means the requested size
// could not be represented (a length computation would have overflowed); it is
// reported and refused the same way instead of allocating a wrapped, short
// buffer.
inline void* alloc_or_report(bool size_ok, std::size_t n, const char* file, int line) {
    void* p = size_ok ? std::malloc(n == 0 ? 1 : n) : nullptr;
    if (p == nullptr) {
        std::fprintf(stderr, "ERROR: Memory allocation failed at %s, line %d. \n", file, line);
    }
    return p;
}

inline void report_digest_length() {
    std::fputs("ERROR: Digestbitlen not in the limitation. \n", stderr);
}

inline void report_hmac_failure(const char* file, int line) {
    std::fprintf(stderr, "ERROR: HMAC failed at %s, line %d. \n", file, line);
}

}  // namespace tamok::detail

// A source that reports defines TAMOK_REPORT_PATH, the path its messages
// name, before including this header: the path is part of the message text,
// which stays the same when the source moves.
#define TAMOK_ALLOC(size_ok, n) \
    static_cast<uint8_t*>(::tamok::detail::alloc_or_report((size_ok), (n), TAMOK_REPORT_PATH, __LINE__))
#define TAMOK_REPORT_HMAC_FAILURE() ::tamok::detail::report_hmac_failure(TAMOK_REPORT_PATH, __LINE__)
