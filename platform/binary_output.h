// SPDX-License-Identifier: Apache-2.0 OR MIT
// Standard output as a byte stream, for programs whose output is compared
// byte for byte with the committed files.
#pragma once

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamok::platform {

// Windows' C library opens standard output in text mode, where each "\n"
// becomes "\r\n"; binary mode writes what the program wrote. Elsewhere the
// two are the same. Call before the first output.
inline void binary_stdout() {
#if defined(_WIN32)
    std::fflush(stdout);
    (void)_setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace tamok::platform
