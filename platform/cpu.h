// SPDX-License-Identifier: Apache-2.0 OR MIT
// The one place where the library decides which kernels run.
//
// The fast kernels exist only in builds with TAMOK_HAVE_AVX2 (CMake option
// TAMOK_SIMD, on by default on x86-64 with gcc or clang); the AVX-512 kernels
// are built whenever the AVX2 ones are (TAMOK_HAVE_AVX512). Which run is
// decided once, at the first call:
//   - AVX2: the CPU reports AVX2 and BMI2, and the environment variable
//     TAMOK_SIGN_PORTABLE is not "1";
//   - AVX-512: in addition the CPU reports AVX-512 F, VL and BW, the
//     operating system saves the ZMM state (XCR0 bits 1, 2, 5, 6 and 7), and
//     TAMOK_SIGN_NO_AVX512 is not "1".
// The answers never change afterwards, so a backend can cache the kernels it
// picks.
#pragma once

#if defined(TAMOK_HAVE_AVX2) && TAMOK_HAVE_AVX2
// Target attribute of every AVX2 kernel: a feature list, which gcc and clang
// both accept (an "arch=" level is gcc-only).
#define TAMOK_TARGET_AVX2 [[gnu::target("avx2,bmi2")]]
#define TAMOK_HAVE_AVX512 1
// Target attribute of every AVX-512 kernel (which may use AVX2 too).
#define TAMOK_TARGET_AVX512 [[gnu::target("avx2,bmi2,avx512f,avx512vl,avx512bw")]]
#else
#undef TAMOK_HAVE_AVX2
#define TAMOK_HAVE_AVX2 0
#define TAMOK_HAVE_AVX512 0
#endif

namespace tamok::cpu {

// True when the AVX2 kernels are built, supported by this CPU and not
// switched off by TAMOK_SIGN_PORTABLE=1.
bool use_avx2();

// True when this CPU could run the AVX2 kernels of this build, whatever the
// environment says; tests use it to hold each fast kernel against its twin.
bool avx2_supported();

// True when use_avx2() and the AVX-512 kernels are supported and not switched
// off by TAMOK_SIGN_NO_AVX512=1.
bool use_avx512();

// True when this CPU and operating system could run the AVX-512 kernels of
// this build (AVX2 and BMI2 too), whatever the environment says.
bool avx512_supported();

}  // namespace tamok::cpu
