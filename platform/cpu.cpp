// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "platform/cpu.h"

#include <cstdlib>
#include <cstring>

namespace tamok::cpu {

bool avx2_supported() {
#if TAMOK_HAVE_AVX2
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return supported;
#else
    return false;
#endif
}

namespace {
bool portable_forced() {
    const char* v = std::getenv("TAMOK_SIGN_PORTABLE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}
}  // namespace

bool use_avx2() {
    static const bool use = avx2_supported() && !portable_forced();
    return use;
}

}  // namespace tamok::cpu
