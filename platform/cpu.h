// SPDX-License-Identifier: Apache-2.0 OR MIT
// The one place where the library decides which kernels run.
//
// The fast kernels exist only in builds with TAMOK_HAVE_AVX2 (CMake option
// TAMOK_SIMD, on by default on x86-64 with gcc or clang). Whether they run is
// decided once, at the first call: the CPU must report AVX2 and BMI2, and the
// environment variable TAMOK_SIGN_PORTABLE must not be "1". The answer never
// changes afterwards, so a backend can cache the kernels it picks.
#pragma once

#if defined(TAMOK_HAVE_AVX2) && TAMOK_HAVE_AVX2
// Target attribute of every AVX2 kernel: a feature list, which gcc and clang
// both accept (an "arch=" level is gcc-only).
#define TAMOK_TARGET_AVX2 [[gnu::target("avx2,bmi2")]]
#else
#undef TAMOK_HAVE_AVX2
#define TAMOK_HAVE_AVX2 0
#endif

namespace tamok::cpu {

// True when the AVX2 kernels are built, supported by this CPU and not
// switched off by TAMOK_SIGN_PORTABLE=1.
bool use_avx2();

// True when this CPU could run the AVX2 kernels of this build, whatever the
// environment says; tests use it to hold each fast kernel against its twin.
bool avx2_supported();

}  // namespace tamok::cpu
