// SPDX-License-Identifier: Apache-2.0 OR MIT
// Sixteen-lane forms of the scalar kernels of ntt_kernels.h. Each returns,
// lane by lane, exactly the value of its scalar twin, by the same exact
// signed 64-bit sums as the AVX2 forms (native/x86_64/avx2/vec.h): s = a b + t p on
// the even lanes and on the odd lanes shifted down, bits 32..63 kept. The
// selections are opmask blends and masked adds instead of sign tricks.
#pragma once

#include "platform/cpu.h"

#if TAMOK_HAVE_AVX512
#include <immintrin.h>

#include <cstdint>

#define TAMOK_V16_INLINE TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline

namespace tamok::avx512::vec {

TAMOK_V16_INLINE __m512i load(const int32_t* p) { return _mm512_loadu_si512(p); }
TAMOK_V16_INLINE void store(int32_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Odd 32-bit lanes moved down into the even ones, the odd ones zeroed (a
// 64-bit lane's high word as a number).
TAMOK_V16_INLINE __m512i odd(__m512i v) { return _mm512_srli_epi64(v, 32); }

// Odd 32-bit lanes copied into the even ones, for the operands of
// _mm512_mul_ep[iu]32, which read the even lanes only: a shuffle
// (vmovshdup) on the port the multiplies leave free, where odd() is a
// shift on theirs.
TAMOK_V16_INLINE __m512i odd_words(__m512i v) {
    return _mm512_castps_si512(_mm512_movehdup_ps(_mm512_castsi512_ps(v)));
}

// Bits 32..63 of the even-lane products se and the odd-lane products so,
// back in lane order: the odd words of so stay, the even lanes take the odd
// words of se.
TAMOK_V16_INLINE __m512i high_halves(__m512i se, __m512i so) {
    return _mm512_mask_shuffle_epi32(so, 0x5555, se, static_cast<_MM_PERM_ENUM>(0xF5));
}

// mont_mul_pre(a, z, zq, p): t = a zq mod 2^32, s = a z + t p.
// Domain: |a z| < 2^31 p.  Range: (-p, p).
TAMOK_V16_INLINE __m512i mont_mul_pre(__m512i a, __m512i z, __m512i zq, __m512i p) {
    const __m512i ao = odd_words(a);
    const __m512i te = _mm512_mul_epu32(a, zq);  // low words: t of the even lanes
    const __m512i to = _mm512_mul_epu32(ao, odd_words(zq));
    const __m512i se = _mm512_add_epi64(_mm512_mul_epi32(a, z), _mm512_mul_epi32(te, p));
    const __m512i so = _mm512_add_epi64(_mm512_mul_epi32(ao, odd_words(z)), _mm512_mul_epi32(to, p));
    return high_halves(se, so);
}

// As mont_mul_pre for z, zq the same in every lane; t from two
// _mm512_mul_epu32 (the same low words as _mm512_mullo_epi32, one uop fewer).
TAMOK_V16_INLINE __m512i mont_mul_bcast(__m512i a, __m512i z, __m512i zq, __m512i p) {
    const __m512i ao = odd_words(a);
    const __m512i te = _mm512_mul_epu32(a, zq);
    const __m512i to = _mm512_mul_epu32(ao, zq);
    const __m512i se = _mm512_add_epi64(_mm512_mul_epi32(a, z), _mm512_mul_epi32(te, p));
    const __m512i so = _mm512_add_epi64(_mm512_mul_epi32(ao, z), _mm512_mul_epi32(to, p));
    return high_halves(se, so);
}

// mont_mul(a, b, p, pinv): t = low(a b) pinv.  Domain: |a b| < 2^31 p.  Range: (-p, p).
TAMOK_V16_INLINE __m512i mont_mul(__m512i a, __m512i b, __m512i p, __m512i pinv) {
    const __m512i abe = _mm512_mul_epi32(a, b);
    const __m512i abo = _mm512_mul_epi32(odd_words(a), odd_words(b));
    const __m512i te = _mm512_mul_epu32(abe, pinv);
    const __m512i to = _mm512_mul_epu32(abo, pinv);
    const __m512i se = _mm512_add_epi64(abe, _mm512_mul_epi32(te, p));
    const __m512i so = _mm512_add_epi64(abo, _mm512_mul_epi32(to, p));
    return high_halves(se, so);
}

// cond_reduce: a - p for a >= 0, a + p for a < 0, as min(a, a + 2p) - p
// with the minimum taken unsigned: for a >= 0 both a in [0, 2p) and a + 2p
// in [2p, 4p) are below 2^32 (4p < 2^32) and a is the smaller; for a < 0, a
// is 2^32 + a >= 2^32 - 2p unsigned and a + 2p in [0, 2p) the smaller. Three
// two-input operations and no opmask (the mask producers share the
// multiply ports).  Domain: [-2p, 2p).  Range: [-p, p).
TAMOK_V16_INLINE __m512i cond_reduce(__m512i a, __m512i p, __m512i p2) {
    return _mm512_sub_epi32(_mm512_min_epu32(a, _mm512_add_epi32(a, p2)), p);
}
TAMOK_V16_INLINE __m512i cond_reduce(__m512i a, __m512i p) { return cond_reduce(a, p, _mm512_add_epi32(p, p)); }

// a + p for a < 0, else a, as the unsigned minimum of a and a + p (for
// a >= 0, a + p < 2^31 is the larger; for a < 0, a is 2^32 + a > 2^31 and
// a + p in [0, p)).  Domain: (-p, p).  Range: [0, p).
TAMOK_V16_INLINE __m512i to_residue(__m512i a, __m512i p) { return _mm512_min_epu32(a, _mm512_add_epi32(a, p)); }

// cond_final_reduce with c = (p - 1) / 2, c1 = 1 - c: a - p if a > c, a + p
// if a <= -c (that is c1 > a); the two never hold together.
// Domain: [-p, p).  Range: [-c, c + 1].
TAMOK_V16_INLINE __m512i cond_final_reduce(__m512i a, __m512i p, __m512i c, __m512i c1) {
    const __mmask16 hi = _mm512_cmpgt_epi32_mask(a, c);
    const __mmask16 lo = _mm512_cmpgt_epi32_mask(c1, a);
    return _mm512_mask_add_epi32(_mm512_mask_sub_epi32(a, hi, a, p), lo, a, p);
}

}  // namespace tamok::avx512::vec

#undef TAMOK_V16_INLINE
#endif
