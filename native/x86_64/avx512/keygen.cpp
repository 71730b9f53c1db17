// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX-512 kernel of key generation's rounding pass with its three
// packers: the AVX2 kernel's fields and joins (avx2/keygen.cpp), thirty-two
// coefficients a step. CT: lane-wise arithmetic, fixed permutations and
// stores at addresses that depend on the widths only.

// gcc 12 reports the placeholder vector inside its own AVX-512 intrinsics
// as uninitialised once they are inlined (see encode.cpp).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "native/x86_64/avx512/kernels.h"

#if TAMOK_HAVE_AVX512
#include <immintrin.h>

#include "native/x86_64/split_layout.h"

namespace tamok::avx512 {

namespace {

constexpr uint32_t half_minus_one(uint32_t w) { return (1u << (w - 1)) - 1u; }

TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline __m512i splat(uint32_t v) {
    return _mm512_set1_epi32(static_cast<int>(v));
}

// The constants of one output's packing.
struct field_width {
    __m512i pair;      // the words 1, 2^w for madd
    __m128i w2;        // 2 w
    __m512i up, down;  // per 64-bit lane: 0, 4 w and 64, 64 - 4 w
    uint32_t w;
};

TAMOK_TARGET_AVX512 field_width width_of(uint32_t w) {
    const auto w4 = static_cast<long long>(4 * w);
    return {splat((1u << w) << 16 | 1u), _mm_cvtsi32_si128(static_cast<int>(2 * w)),
            _mm512_setr_epi64(0, w4, 0, w4, 0, w4, 0, w4),
            _mm512_setr_epi64(64, 64 - w4, 64, 64 - w4, 64, 64 - w4, 64, 64 - w4),  // a count of 64 gives 0
            w};
}

// The w-bit fields of coefficients 0..15 (a) and 16..31 (b) as 4 w bytes at
// out, written by four 16-byte stores (at out + j w): the bytes after the
// 4 w are zeros or the next group's, which its stores write over.
TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline void pack32(uint8_t* out, __m512i a, __m512i b,
                                                              const field_width& f) {
    // Per 128-bit lane L: the words of a and b's quads L, joined in pairs
    // into 2w-bit dwords, the dword pairs into 4w-bit qwords: quads L and 4 + L.
    const __m512i m = _mm512_madd_epi16(_mm512_packus_epi32(a, b), f.pair);
    const __m512i low32 = _mm512_set1_epi64(0xFFFFFFFF);
    __m512i q = _mm512_or_si512(_mm512_and_si512(m, low32), _mm512_sll_epi64(_mm512_srli_epi64(m, 32), f.w2));
    // Quads 0, 4, 1, 5, 2, 6, 3, 7 into order.
    q = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), q);
    // Per 128-bit lane: two quads as one 8w-bit value.
    const __m512i x = _mm512_sllv_epi64(q, f.up);
    const __m512i lo = _mm512_or_si512(x, _mm512_bsrli_epi128(x, 8));
    const __m512i r = _mm512_mask_blend_epi64(0xAA, lo, _mm512_srlv_epi64(q, f.down));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_castsi512_si128(r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f.w), _mm512_extracti32x4_epi32(r, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f.w), _mm512_extracti32x4_epi32(r, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * f.w), _mm512_extracti32x4_epi32(r, 3));
}

// The fields as the AVX2 kernel forms them.
struct split_fields {
    __m128i vs, vd;
    __m512i half, d_half, e_off, e_mask, d_mask, t1_off, t1_mask;
    field_width fe, f0, f1;
};

// Coefficients x[0 .. 32) into their fields at oe, o0, o1.
TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline void split_group(const split_fields& c, const int32_t* x,
                                                                   uint8_t* oe, uint8_t* o0, uint8_t* o1) {
    __m512i fev[2], f0v[2], f1v[2];
    for (int h = 0; h < 2; ++h) {
        const __m512i v = _mm512_loadu_si512(x + 16 * h);
        const __m512i u = _mm512_add_epi32(_mm512_srl_epi32(_mm512_add_epi32(v, c.half), c.vs), c.d_half);
        fev[h] = _mm512_and_si512(_mm512_sub_epi32(c.e_off, v), c.e_mask);
        f0v[h] = _mm512_andnot_si512(u, c.d_mask);
        f1v[h] = _mm512_and_si512(_mm512_sub_epi32(c.t1_off, _mm512_srl_epi32(u, c.vd)), c.t1_mask);
    }
    pack32(oe, fev[0], fev[1], c.fe);
    pack32(o0, f0v[0], f0v[1], c.f0);
    pack32(o1, f1v[0], f1v[1], c.f1);
}

}  // namespace

TAMOK_TARGET_AVX512 bool round_split_pack(uint8_t* e, uint8_t* t0, uint8_t* t1, const poly* x, int32_t log_q,
                                          int32_t log_p, int32_t d) {
    using layout = x86_64::split_layout<32>;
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
    for (uint32_t g = 0; g < out.safe; ++g) split_group(c, in + 32 * g, out.at(0, g), out.at(1, g), out.at(2, g));
    layout::stage st;
    for (uint32_t g = out.safe; g < layout::kGroups; ++g) {
        split_group(c, in + 32 * g, out.staged(st, 0, g), out.staged(st, 1, g), out.staged(st, 2, g));
    }
    out.finish(st);
    return true;
}

}  // namespace tamok::avx512
#endif
