// SPDX-License-Identifier: Apache-2.0 OR MIT
// Eight-lane forms of the scalar kernels of ntt_kernels.h. Each returns, lane
// by lane, exactly the value of its scalar twin.
//
// The Montgomery products form the exact signed 64-bit sum s = a b + t p with
// _mm256_mul_epi32 on the even lanes and on the odd lanes shifted down, and
// keep bits 32..63. The scalar kernels compute the same exact s (modulo 2^64,
// where it fits), with the same t = low(a b) pinv taken as a signed word, so
// the results agree on every input of the documented domains, the lazy ranges
// included (the positive-inverse variant hi(a b) - hi(t' p) would differ by p
// when t = -2^31).
#pragma once

#include "platform/cpu.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>

#include <cstdint>

namespace tamok::avx2::vec {

TAMOK_TARGET_AVX2 inline __m256i load(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TAMOK_TARGET_AVX2 inline void store(int32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Odd 32-bit lanes moved down into the even ones (for _mm256_mul_ep[iu]32).
TAMOK_TARGET_AVX2 inline __m256i odd(__m256i v) { return _mm256_srli_epi64(v, 32); }

// The same for the operands of _mm256_mul_ep[iu]32 only (which read the even
// lanes): the odd lanes copied into the even ones by a shuffle (vmovshdup),
// on other ports than the shift. Faster in the pointwise products; in the
// transforms (whose transposes are shuffles too) the shift measured faster.
TAMOK_TARGET_AVX2 inline __m256i odd_words(__m256i v) {
    return _mm256_castps_si256(_mm256_movehdup_ps(_mm256_castsi256_ps(v)));
}

// Bits 32..63 of the even-lane products se and the odd-lane products so,
// back in lane order.
TAMOK_TARGET_AVX2 inline __m256i high_halves(__m256i se, __m256i so) {
    return _mm256_blend_epi32(_mm256_srli_epi64(se, 32), so, 0xAA);
}

// mont_mul_pre(a, z, zq, p): t = a zq mod 2^32, s = a z + t p.
// Domain: |a z| < 2^31 p.  Range: (-p, p).
TAMOK_TARGET_AVX2 inline __m256i mont_mul_pre(__m256i a, __m256i z, __m256i zq, __m256i p) {
    const __m256i ao = odd(a);
    const __m256i te = _mm256_mul_epu32(a, zq);  // low words: t of the even lanes
    const __m256i to = _mm256_mul_epu32(ao, odd(zq));
    const __m256i se = _mm256_add_epi64(_mm256_mul_epi32(a, z), _mm256_mul_epi32(te, p));
    const __m256i so = _mm256_add_epi64(_mm256_mul_epi32(ao, odd(z)), _mm256_mul_epi32(to, p));
    return high_halves(se, so);
}

// As mont_mul_pre for z, zq the same in every lane (their odd lanes are
// already what the even ones hold).
TAMOK_TARGET_AVX2 inline __m256i mont_mul_bcast(__m256i a, __m256i z, __m256i zq, __m256i p) {
    const __m256i ao = odd(a);
    const __m256i te = _mm256_mullo_epi32(a, zq);
    const __m256i to = odd(te);
    const __m256i se = _mm256_add_epi64(_mm256_mul_epi32(a, z), _mm256_mul_epi32(te, p));
    const __m256i so = _mm256_add_epi64(_mm256_mul_epi32(ao, z), _mm256_mul_epi32(to, p));
    return high_halves(se, so);
}

// mont_mul(a, b, p, pinv): t = low(a b) pinv.  Domain: |a b| < 2^31 p.  Range: (-p, p).
TAMOK_TARGET_AVX2 inline __m256i mont_mul(__m256i a, __m256i b, __m256i p, __m256i pinv) {
    const __m256i ae = a, ao = odd_words(a);
    const __m256i abe = _mm256_mul_epi32(ae, b);
    const __m256i abo = _mm256_mul_epi32(ao, odd_words(b));
    const __m256i te = _mm256_mul_epu32(abe, pinv);
    const __m256i to = _mm256_mul_epu32(abo, pinv);
    const __m256i se = _mm256_add_epi64(abe, _mm256_mul_epi32(te, p));
    const __m256i so = _mm256_add_epi64(abo, _mm256_mul_epi32(to, p));
    return _mm256_blend_epi32(odd_words(se), so, 0xAA);  // high_halves(se, so)
}

// cond_reduce: a - p for a >= 0, a + p for a < 0, with the correction
// sign(a | 1) (-p): a | 1 has the sign of a and is never 0.
// Domain: [-2p, 2p).  Range: [-p, p).
TAMOK_TARGET_AVX2 inline __m256i cond_reduce(__m256i a, __m256i neg_p) {
    return _mm256_add_epi32(a, _mm256_sign_epi32(neg_p, _mm256_or_si256(a, _mm256_set1_epi32(1))));
}

// The same value as min(a, a + 2p) - p with the minimum taken unsigned (as
// the AVX-512 form): for a >= 0, a is the smaller of a in [0, 2p) and a + 2p
// in [2p, 4p), 4p < 2^32; for a < 0, a + 2p in [0, 2p) is, a being
// 2^32 + a >= 2^32 - 2p unsigned. Measured faster in the transforms (the
// pointwise sums keep the sign form).  Domain: [-2p, 2p).  Range: [-p, p).
TAMOK_TARGET_AVX2 inline __m256i cond_reduce_min(__m256i a, __m256i neg_p) {
    return _mm256_add_epi32(_mm256_min_epu32(a, _mm256_sub_epi32(a, _mm256_add_epi32(neg_p, neg_p))), neg_p);
}

// a + p for a < 0, else a, as the unsigned minimum of a and a + p (for
// a >= 0, a + p < 2^31 is the larger; for a < 0, a is 2^32 + a > 2^31 and
// a + p in [0, p)).  Domain: (-p, p).  Range: [0, p).
TAMOK_TARGET_AVX2 inline __m256i to_residue(__m256i a, __m256i p) {
    return _mm256_min_epu32(a, _mm256_add_epi32(a, p));
}

// cond_final_reduce with c = (p - 1) / 2, c1 = 1 - c: a - p if a > c, a + p
// if a <= -c (that is c1 > a).  Domain: [-p, p).  Range: [-c, c + 1].
TAMOK_TARGET_AVX2 inline __m256i cond_final_reduce(__m256i a, __m256i p, __m256i c, __m256i c1) {
    const __m256i hi = _mm256_and_si256(_mm256_cmpgt_epi32(a, c), p);
    const __m256i lo = _mm256_and_si256(_mm256_cmpgt_epi32(c1, a), p);
    return _mm256_add_epi32(_mm256_sub_epi32(a, hi), lo);
}

}  // namespace tamok::avx2::vec
#endif
