// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 kernel of key generation's rounding pass with its three packers:
// round_split's operations lane by lane, and each output's fields packed
// sixteen at a time straight from the registers. CT: lane-wise arithmetic,
// fixed shuffles and stores at addresses that depend on the widths only.
#include "native/x86_64/avx2/kernels.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>

#include "native/x86_64/split_layout.h"

namespace tamok::avx2 {

namespace {

constexpr uint32_t half_minus_one(uint32_t w) { return (1u << (w - 1)) - 1u; }

// The constants of one output's packing.
struct field_width {
    __m256i pair;       // the words 1, 2^w for madd
    __m128i w2;         // 2 w
    __m256i up, down;   // per 64-bit lane: 0, 4 w and 64, 64 - 4 w
    uint32_t w;
};

TAMOK_TARGET_AVX2 field_width width_of(uint32_t w) {
    const auto w4 = static_cast<long long>(4 * w);
    return {_mm256_set1_epi32(static_cast<int>((1u << w) << 16 | 1u)), _mm_cvtsi32_si128(static_cast<int>(2 * w)),
            _mm256_setr_epi64x(0, w4, 0, w4),
            _mm256_setr_epi64x(64, 64 - w4, 64, 64 - w4),  // a count of 64 gives 0
            w};
}

// The w-bit fields of coefficients 0..7 (a) and 8..15 (b) as 2 w bytes at
// out, written by two 16-byte stores (at out and out + w): the bytes after
// the 2 w are zeros or the next group's, which its stores write over.
TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void pack16(uint8_t* out, __m256i a, __m256i b,
                                                            const field_width& f) {
    // 16-bit words a0..a3 b0..b3 | a4..a7 b4..b7; madd joins each pair into
    // a 2w-bit dword: 01 23 89 AB | 45 67 CD EF (digits: coefficients).
    const __m256i m = _mm256_madd_epi16(_mm256_packus_epi32(a, b), f.pair);
    // Dword pairs into 4w-bit qwords 0-3, 8-B | 4-7, C-F, reordered to 0-3,
    // 4-7 | 8-B, C-F.
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    __m256i q = _mm256_or_si256(_mm256_and_si256(m, low32), _mm256_sll_epi64(_mm256_srli_epi64(m, 32), f.w2));
    q = _mm256_permute4x64_epi64(q, 0xD8);
    // Per 128-bit half: the two qwords as one 8w-bit value.
    const __m256i x = _mm256_sllv_epi64(q, f.up);
    const __m256i lo = _mm256_or_si256(x, _mm256_bsrli_epi128(x, 8));
    const __m256i r = _mm256_blend_epi32(lo, _mm256_srlv_epi64(q, f.down), 0xCC);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f.w), _mm256_extracti128_si256(r, 1));
}

TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline __m256i splat(uint32_t v) {
    return _mm256_set1_epi32(static_cast<int>(v));
}

// The fields straight from x, without e, t0 and t1 themselves (f_w(v) =
// (2^(w-1) - 1 - v) mod 2^w; c = (x + 2^(s-1)) >> s is b below bit log_p,
// u = c + 2^(d-1)):
//   e = x - 2^s b is x modulo 2^s:                 f_s(e) = f_s(x);
//   t0 = (u mod 2^d) - 2^(d-1):                    f_d(t0) = ~u mod 2^d;
//   t1 = (b - t0) / 2^d = (b + 2^(d-1)) >> d,
//        the same as u >> d below bit log_p - d:   f_w1(t1) = f_w1(u >> d).
struct split_fields {
    __m128i vs, vd;
    __m256i half, d_half, e_off, e_mask, d_mask, t1_off, t1_mask;
    field_width fe, f0, f1;
};

// Coefficients x[0 .. 16) into their fields at oe, o0, o1.
TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void split_group(const split_fields& c, const int32_t* x,
                                                                 uint8_t* oe, uint8_t* o0, uint8_t* o1) {
    __m256i fev[2], f0v[2], f1v[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8 * h));
        const __m256i u = _mm256_add_epi32(_mm256_srl_epi32(_mm256_add_epi32(v, c.half), c.vs), c.d_half);
        fev[h] = _mm256_and_si256(_mm256_sub_epi32(c.e_off, v), c.e_mask);
        f0v[h] = _mm256_andnot_si256(u, c.d_mask);
        f1v[h] = _mm256_and_si256(_mm256_sub_epi32(c.t1_off, _mm256_srl_epi32(u, c.vd)), c.t1_mask);
    }
    pack16(oe, fev[0], fev[1], c.fe);
    pack16(o0, f0v[0], f0v[1], c.f0);
    pack16(o1, f1v[0], f1v[1], c.f1);
}

}  // namespace

TAMOK_TARGET_AVX2 bool round_split_pack(uint8_t* e, uint8_t* t0, uint8_t* t1, const poly* x, int32_t log_q,
                                        int32_t log_p, int32_t d) {
    using layout = x86_64::split_layout<16>;
    const layout out(e, t0, t1, log_q, log_p, d);
    if (!out.taken()) return false;
    const uint32_t s = out.w[0], ud = out.w[1], w1 = out.w[2];
    const split_fields c = {_mm_cvtsi32_si128(static_cast<int>(s)),
                            _mm_cvtsi32_si128(d),
                            splat(1u << (s - 1)),
                            splat(1u << (ud - 1)),
                            splat(half_minus_one(s)),
                            splat((1u << s) - 1u),
                            splat((1u << ud) - 1u),
                            splat(half_minus_one(w1)),
                            splat((1u << w1) - 1u),
                            width_of(s),
                            width_of(ud),
                            width_of(w1)};
    const int32_t* in = x->coeffs;
    for (uint32_t g = 0; g < out.safe; ++g) split_group(c, in + 16 * g, out.at(0, g), out.at(1, g), out.at(2, g));
    layout::stage st;
    for (uint32_t g = out.safe; g < layout::kGroups; ++g) {
        split_group(c, in + 16 * g, out.staged(st, 0, g), out.staged(st, 1, g), out.staged(st, 2, g));
    }
    out.finish(st);
    return true;
}

}  // namespace tamok::avx2
#endif
