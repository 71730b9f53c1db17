// SPDX-License-Identifier: Apache-2.0 OR MIT
// Standard output as a byte stream, for programs whose output is compared
// byte for byte with the committed files, and written line by line.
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

// Each line written as soon as it ends, also into a pipe or a file, where
// the C library would otherwise hold the output until its buffer fills or
// the program exits: a long run's progress lines then arrive as they are
// printed. The bytes are the same. Windows' C library has no line
// buffering (_IOLBF buffers fully there), so there each printf is written
// at once. Call before the first output.
inline void line_buffered_stdout() {
#if defined(_WIN32)
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    (void)std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
}

}  // namespace tamok::platform
