// SPDX-License-Identifier: Apache-2.0 OR MIT
// Where the vector SM3 kernels take their lanes' starting states from and
// put their results: in(l) is lane l's starting state, out(l, v) receives
// lane l's final state as one ymm register of eight words.
#pragma once

#include "platform/cpu.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>

#include <cstdint>

namespace tamok::x86_64 {

// compress_x8 / compress_x16: the caller's state rows, in place.
struct states_in_place {
    uint32_t (*states)[8];
    TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline const uint32_t* in(int l) const { return states[l]; }
    TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void out(int l, __m256i v) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(states[l]), v);
    }
};

// compress_digests: the states from h0, the results as big-endian digests.
struct states_to_digests {
    const uint32_t* const* h0;
    uint8_t* const* digests;
    TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline const uint32_t* in(int l) const { return h0[l]; }
    TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void out(int l, __m256i v) const {
        const __m256i bswap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                               3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(digests[l]), _mm256_shuffle_epi8(v, bswap));
    }
};

}  // namespace tamok::x86_64
#endif
