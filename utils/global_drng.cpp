// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "utils/global_drng.h"

#include <mutex>

#include "tamok/sign.h"
#include "platform/secure_clear.h"

namespace tamok {

namespace {
std::mutex& global_drng_lock() {
    static std::mutex lock;
    return lock;
}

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
}  // namespace

int draw_global_random(uint8_t* out, uint64_t bits) {
    const std::lock_guard<std::mutex> guard(global_drng_lock());
    if (!instantiated(drng_algorithm)) return -1;
    get_random_number(&drng_algorithm, out, bits);
    secure_clear_stack();
    return 0;
}

}  // namespace tamok
