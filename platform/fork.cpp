// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "platform/fork.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace tamok::platform {

// Hands the three handlers to pthread_atfork, or on Windows ignores them and reports success.
int at_fork([[maybe_unused]] void (*prepare)(), [[maybe_unused]] void (*parent)(), [[maybe_unused]] void (*child)()) {
#if defined(_WIN32)
    return 0;
#else
    // Registrations add up: the same handlers passed twice run twice per fork.
    return pthread_atfork(prepare, parent, child);
#endif
}

}  // namespace tamok::platform
