// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX-512 helpers shared by the SIMD kernels (the transforms and the rest
// in native/x86_64/avx512/, the 16-lane SM3 among them).
#pragma once

#include "platform/cpu.h"

#if TAMOK_HAVE_AVX512
#include <immintrin.h>

namespace tamok::avx512 {

// Transposes the two 8 x 8 matrices held in the 256-bit halves of r[0..7]
// independently: afterwards slot j of the low (high) half of r[i] is what
// slot i of the low (high) half of r[j] was.
TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline void transpose8_halves(__m512i r[8]) {
    __m512i t[8], u[8];
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm512_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; ++k) {
        u[4 * k] = _mm512_unpacklo_epi64(t[4 * k], t[4 * k + 2]);
        u[4 * k + 1] = _mm512_unpackhi_epi64(t[4 * k], t[4 * k + 2]);
        u[4 * k + 2] = _mm512_unpacklo_epi64(t[4 * k + 1], t[4 * k + 3]);
        u[4 * k + 3] = _mm512_unpackhi_epi64(t[4 * k + 1], t[4 * k + 3]);
    }
    // 128-bit lanes (a0, b0, a2, b2) and (a1, b1, a3, b3).
    const __m512i lo = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i hi = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm512_permutex2var_epi64(u[k], lo, u[k + 4]);
        r[k + 4] = _mm512_permutex2var_epi64(u[k], hi, u[k + 4]);
    }
}

}  // namespace tamok::avx512
#endif
