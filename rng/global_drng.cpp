// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "rng/global_drng.h"

#include <mutex>

#include "platform/fork.h"
#include "platform/secure_clear.h"

namespace tamok {

namespace {
// An instantiated state has reseed_counter = 1 or more; only a state that was
// never seeded is all zero. V is secret, so it is read only when the counter
// is zero, i.e. never for an instantiated state.
bool instantiated(const drng_state& st) {
    uint8_t counter = 0;
    for (uint8_t b : st.reseed_counter) counter = static_cast<uint8_t>(counter | b);
    if (counter != 0) return true;
    uint8_t v = 0;
    for (uint8_t b : st.V) v = static_cast<uint8_t>(v | b);
    return v != 0;
}

// fork() copies drng_algorithm into the child: both processes would then draw
// the same bytes, i.e. make the same keys and the same signing randomness.
// The lock is held across fork(), so that the child's copy is never half
// written by a thread the child does not have; the child then wipes its copy
// (never seeded: sig_keygen and sig_sign return -1 until the child seeds it)
// and frees the lock. Registered when the library is loaded, before any state
// can be seeded; glibc drops the handlers of a library that is unloaded.
void before_fork() { global_drng_lock().lock(); }
void after_fork_in_parent() { global_drng_lock().unlock(); }
void after_fork_in_child() {
    secure_clear(drng_algorithm);
    global_drng_lock().unlock();
}
[[maybe_unused]] const int fork_handlers_registered = platform::at_fork(before_fork, after_fork_in_parent, after_fork_in_child);
}  // namespace

std::mutex& global_drng_lock() {
    static std::mutex lock;
    return lock;
}

int draw_global_random(uint8_t* out, uint64_t bits) {
    const std::lock_guard<std::mutex> guard(global_drng_lock());
    if (!instantiated(drng_algorithm)) return -1;
    drbg_generate(&drng_algorithm, out, bits);
    secure_clear_stack();
    return 0;
}

}  // namespace tamok
