// SPDX-License-Identifier: Apache-2.0 OR MIT
// The out-of-line part of the C++ layer (<tamok/sign.hpp>): entropy from the
// operating system for Generator, and a wipe the compiler cannot drop.
#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "tamok/sign.hpp"
#include "platform/secure_clear.h"

namespace tamok::detail {

void os_random(uint8_t* out, std::size_t n) {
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
}

void wipe(void* p, std::size_t n) noexcept { secure_clear(p, n); }

}  // namespace tamok::detail
