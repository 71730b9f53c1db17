// SPDX-License-Identifier: Apache-2.0 OR MIT
// The out-of-line part of the C++ layer (<tamok/sign.hpp>): entropy from the
// operating system for Generator (and the Python module and the tool), and a
// wipe the compiler cannot drop.
//
// Each source below either fills the whole request or throws: a short read
// is never handed back as if it were random.
#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#elif defined(__linux__)
#include <sys/random.h>
#elif defined(__APPLE__)
#include <sys/random.h>  // getentropy
#elif defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__) || defined(__DragonFly__)
#include <stdlib.h>  // arc4random_buf
#else
#error "no source of operating-system randomness for this platform (see platform/os_random.cpp)"
#endif

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "tamok/sign.hpp"
#include "platform/secure_clear.h"

namespace tamok::detail {

void os_random(uint8_t* out, std::size_t n) {
#if defined(_WIN32)
    // The system's preferred generator (no algorithm handle to open); a call
    // takes a 32-bit count, so longer requests go in pieces. Any status but
    // success means nothing usable was written.
    while (n > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 30));
        const NTSTATUS status = BCryptGenRandom(nullptr, out, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            throw std::system_error(static_cast<int>(status), std::system_category(), "tamok: BCryptGenRandom");
        }
        out += piece;
        n -= piece;
    }
#elif defined(__linux__)
    // getrandom blocks until the kernel's pool is initialised and then
    // returns up to 256 bytes per call in full; the loop covers longer
    // requests and interruption by a signal.
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "tamok: getrandom");
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
#elif defined(__APPLE__)
    // getentropy fills up to 256 bytes per call, all of them or none.
    while (n > 0) {
        const std::size_t piece = std::min<std::size_t>(n, 256);
        if (getentropy(out, piece) != 0) {
            throw std::system_error(errno, std::generic_category(), "tamok: getentropy");
        }
        out += piece;
        n -= piece;
    }
#else
    // The BSDs' arc4random_buf draws from the kernel's generator and cannot
    // fail or return short.
    arc4random_buf(out, n);
#endif
}

void wipe(void* p, std::size_t n) noexcept { secure_clear(p, n); }

}  // namespace tamok::detail
