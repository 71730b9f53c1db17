// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "platform/cpu.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if TAMOK_HAVE_AVX512
#include <cpuid.h>
#include <immintrin.h>
#endif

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

bool env_is_one(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

#if TAMOK_HAVE_AVX512
// The instruction set bits say what the CPU can do; XCR0 says whether the
// operating system saves and restores the registers: SSE (bit 1), AVX (2),
// the opmask registers (5) and both halves of the 32 ZMM registers (6, 7).
// xgetbv through the intrinsic (gcc and clang want the xsave target for
// it), and only after CPUID said that the operating system enabled it
// (OSXSAVE): without that it faults.
[[gnu::target("xsave")]] bool os_saves_zmm() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & bit_OSXSAVE) == 0) return false;
    const auto xcr0 = static_cast<uint32_t>(_xgetbv(0));
    constexpr uint32_t kZmmState = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
    return (xcr0 & kZmmState) == kZmmState;
}
#endif

}  // namespace

bool use_avx2() {
    static const bool use = avx2_supported() && !env_is_one("TAMOK_SIGN_PORTABLE");
    return use;
}

bool avx512_supported() {
#if TAMOK_HAVE_AVX512
    static const bool supported = avx2_supported() && __builtin_cpu_supports("avx512f") &&
                                  __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
                                  os_saves_zmm();
    return supported;
#else
    return false;
#endif
}

bool use_avx512() {
    static const bool use = use_avx2() && avx512_supported() && !env_is_one("TAMOK_SIGN_NO_AVX512");
    return use;
}

}  // namespace tamok::cpu
