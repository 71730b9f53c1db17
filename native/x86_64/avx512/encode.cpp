// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX-512 field decoder, hinted w1 packer, hint mask, norm check and
// one-pass attempt checks.
//
// CT: the values only go through lane-wise arithmetic, compares into mask
// registers and mask ors; the addresses and the loop counts depend on the
// widths and lengths only (public).

// gcc 12 reports the self-initialised placeholder vector inside its own
// AVX-512 intrinsics (_mm512_undefined_*) as uninitialised once they are
// inlined; the diagnostic points into immintrin.h, so it is silenced before
// that header is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "native/x86_64/avx512/kernels.h"

#if TAMOK_HAVE_AVX512

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>

#include "native/x86_64/avx2/kernels.h"
#include "platform/ct.h"

namespace tamok::avx512 {

namespace {

// Sixteen w-bit fields take exactly 2 w bytes. Quarter q (fields 4 q ..
// 4 q + 3, bits 4 q w .. 4 q w + 4 w - 1) is read from a 16-byte load at byte
// (4 q w) / 8 of the group into 128-bit lane q; a byte shuffle moves the four
// bytes that hold each field into its 32-bit slot, a variable shift drops the
// bits below it, a mask the bits above. A quarter's fields end within byte
// (4 q w + 4 w - 1) / 8 - (4 q w) / 8 <= (4 w + 6) / 8 <= 12 of its load.
struct layout {
    alignas(64) uint8_t shuffle[64];
    alignas(64) uint32_t shift[16];
    uint32_t base[4];  // byte offset of each quarter's load
    uint32_t reach;    // bytes from the group's start that the loads read
};

constexpr uint32_t kMinWidth = avx2::kMinUnpackWidth, kMaxWidth = avx2::kMaxUnpackWidth;

constexpr layout make_layout(uint32_t w) {
    layout l{};
    for (uint32_t q = 0; q < 4; ++q) l.base[q] = 4 * q * w / 8;
    l.reach = l.base[3] + 16;
    for (uint32_t j = 0; j < 16; ++j) {
        const uint32_t bit = j * w;
        const uint32_t byte = bit / 8 - l.base[j / 4];
        for (uint32_t b = 0; b < 4; ++b) {
            // Bytes past the load (only above a field's last byte) read as zero.
            const uint32_t src = byte + b;
            l.shuffle[4 * j + b] = static_cast<uint8_t>(src < 16 ? src : 0x80);
        }
        l.shift[j] = bit % 8;
    }
    return l;
}

constexpr std::array<layout, kMaxWidth + 1> kLayouts = [] {
    std::array<layout, kMaxWidth + 1> t{};
    for (uint32_t w = kMinWidth; w <= kMaxWidth; ++w) t[w] = make_layout(w);
    return t;
}();

// Every field lies inside its quarter's 16-byte load.
constexpr bool fields_within_loads() {
    for (uint32_t w = kMinWidth; w <= kMaxWidth; ++w) {
        const layout& l = kLayouts[w];
        for (uint32_t j = 0; j < 16; ++j) {
            const uint32_t base = l.base[j / 4];
            if ((j * w + w - 1) / 8 - base > 15 || j * w / 8 < base) return false;
        }
    }
    return true;
}
static_assert(fields_within_loads());

}  // namespace

TAMOK_TARGET_AVX512 uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w) {
    // The widths of the AVX2 decoder (width 8 is a byte copy the portable
    // loop does as fast).
    if (w < kMinWidth || w > kMaxWidth || w == 8) return 0;
    const layout& l = kLayouts[w];
    const size_t total = size_t{n} * w / 8;
    const __m512i shuffle = _mm512_load_si512(l.shuffle);
    const __m512i shift = _mm512_load_si512(l.shift);
    const __m512i mask = _mm512_set1_epi32(static_cast<int>((1u << w) - 1u));
    // Decoding gives 2^(w-1) - 1 - field.
    const __m512i offset = _mm512_set1_epi32(static_cast<int>((1u << (w - 1)) - 1u));
    uint32_t done = 0;
    size_t pos = 0;
    for (; done + 16 <= n && pos + l.reach <= total; pos += 2 * size_t{w}, done += 16) {
        const uint8_t* g = in + pos;
        __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g)));
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + l.base[1])), 1);
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + l.base[2])), 2);
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + l.base[3])), 3);
        v = _mm512_shuffle_epi8(v, shuffle);
        v = _mm512_and_si512(_mm512_srlv_epi32(v, shift), mask);
        _mm512_storeu_si512(out + done, _mm512_sub_epi32(offset, v));
    }
    // A last group of eight (or the groups the 16-field loads cannot reach)
    // through the 8-field decoder, which stops where its own loads would pass
    // the end.
    return done + avx2::unpack_leading(out + done, n - done, in + pos, w);
}

namespace {

#define TAMOK_ENC16_INLINE TAMOK_TARGET_AVX512 [[gnu::always_inline]] inline

// Lanes where |a| >= bound (bound in 0 .. 2^31 - 1): |a| compared unsigned,
// so that abs(INT32_MIN) = 2^31 is over every bound.
TAMOK_ENC16_INLINE __mmask16 over_lanes(__m512i a, __m512i bound) {
    return _mm512_cmpge_epu32_mask(_mm512_abs_epi32(a), bound);
}

// 64 fields, each below 2^B (B <= 8) in the 32-bit lanes of r[0..3]
// (coefficient 16 k + i in lane i of r[k]), packed LSB first into the 8 B
// bytes at out. Two saturating packs give the fields as bytes, byte 16 L +
// 4 k + j of the result holding coefficient 16 k + 4 L + j; a dword
// permutation restores coefficient order. Each 64-bit word of eight fields
// then folds pairs together three times (bytes, 16-bit and 32-bit halves),
// which leaves them in its low 8 B bits, and a byte shuffle joins the two
// words of each 128-bit lane in its low 2 B bytes, stored under a mask.
template <uint32_t B>
TAMOK_ENC16_INLINE void pack_64(uint8_t* out, const __m512i r[4]) {
    static_assert(B >= 1 && B <= 8);
    const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(r[0], r[1]), _mm512_packus_epi32(r[2], r[3]));
    __m512i x = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15),
                                         bytes);
    if constexpr (B < 8) {
        // x = (x & low) | ((x & ~low) >> s) at each width: ternary logic 0xEA is (A & B) | C.
        const __m512i m8 = _mm512_set1_epi16(0x00FF), m16 = _mm512_set1_epi32(0x0000FFFF);
        const __m512i m32 = _mm512_set1_epi64(0x00000000FFFFFFFF);
        x = _mm512_ternarylogic_epi32(x, m8, _mm512_srli_epi64(_mm512_andnot_si512(m8, x), 8 - B), 0xEA);
        x = _mm512_ternarylogic_epi32(x, m16, _mm512_srli_epi64(_mm512_andnot_si512(m16, x), 16 - 2 * B), 0xEA);
        x = _mm512_ternarylogic_epi32(x, m32, _mm512_srli_epi64(_mm512_andnot_si512(m32, x), 32 - 4 * B), 0xEA);
    }
    // Per 128-bit lane: bytes 0 .. B - 1 and 8 .. 8 + B - 1 to the bottom.
    alignas(64) static constexpr auto kJoin = [] {
        struct table {
            int8_t b[64];
        } t{};
        for (uint32_t l = 0; l < 4; ++l) {
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t src = i < B ? i : i < 2 * B ? 8 + i - B : 0x80;
                t.b[16 * l + i] = static_cast<int8_t>(src);
            }
        }
        return t;
    }();
    x = _mm512_shuffle_epi8(x, _mm512_load_si512(kJoin.b));
    constexpr __mmask16 kLane = static_cast<__mmask16>((1u << (2 * B)) - 1u);
    _mm_mask_storeu_epi8(out, kLane, _mm512_castsi512_si128(x));
    _mm_mask_storeu_epi8(out + 2 * B, kLane, _mm512_extracti32x4_epi32(x, 1));
    _mm_mask_storeu_epi8(out + 4 * B, kLane, _mm512_extracti32x4_epi32(x, 2));
    _mm_mask_storeu_epi8(out + 6 * B, kLane, _mm512_extracti32x4_epi32(x, 3));
}

// x = w - (v << v_shift) split as power2round does: with t = x + 2^(d-1)
// (modulo 2^32), hi = (x - lo) >> d = t >> d (the low d bits of x - lo are
// those dropped), and lo >= 0 iff bit d - 1 of t is set. The hint moves hi
// by +1 there and by -1 elsewhere; the field is 2^(B-1) - 1 - hi modulo 2^B.
template <uint32_t B, bool HasV, bool HasH>
TAMOK_TARGET_AVX512 void pack_hinted(uint8_t* out, const int32_t* w, const int32_t* v, int32_t v_shift,
                                     const int32_t* h, int32_t d) {
    const __m512i half = _mm512_set1_epi32(static_cast<int>(1u << (d - 1)));
    const __m512i field_mask = _mm512_set1_epi32(static_cast<int>((1u << B) - 1u));
    const __m512i field_offset = _mm512_set1_epi32(static_cast<int>((1u << (B - 1)) - 1u));
    const __m512i one = _mm512_set1_epi32(1);
    const __m128i vs = _mm_cvtsi32_si128(v_shift), ds = _mm_cvtsi32_si128(d);
    for (int i = 0; i < TAMOK_N; i += 64) {
        __m512i r[4];
        for (int k = 0; k < 4; ++k) {
            const int at = i + 16 * k;
            __m512i x = _mm512_loadu_si512(w + at);
            if constexpr (HasV) x = _mm512_sub_epi32(x, _mm512_sll_epi32(_mm512_loadu_si512(v + at), vs));
            const __m512i t = _mm512_add_epi32(x, half);
            // The field before the hint: 2^(B-1) - 1 - hi.
            __m512i f = _mm512_sub_epi32(field_offset, _mm512_sra_epi32(t, ds));
            if constexpr (HasH) {
                const __m512i hv = _mm512_loadu_si512(h + at);
                const __mmask16 on = _mm512_test_epi32_mask(hv, hv);
                const __mmask16 up = _mm512_mask_test_epi32_mask(on, t, half);  // hinted, lo >= 0
                f = _mm512_mask_sub_epi32(f, up, f, one);
                f = _mm512_mask_add_epi32(f, static_cast<__mmask16>(on & ~up), f, one);
            }
            r[k] = _mm512_and_si512(f, field_mask);
        }
        pack_64<B>(out + static_cast<std::size_t>(i / 8) * B, r);
    }
}

template <uint32_t B>
TAMOK_TARGET_AVX512 void pack_hinted_forms(uint8_t* out, const int32_t* w, const int32_t* v, int32_t v_shift,
                                           const int32_t* h, int32_t d) {
    if (v == nullptr) {
        if (h == nullptr) return pack_hinted<B, false, false>(out, w, v, v_shift, h, d);
        return pack_hinted<B, false, true>(out, w, v, v_shift, h, d);
    }
    if (h == nullptr) return pack_hinted<B, true, false>(out, w, v, v_shift, h, d);
    return pack_hinted<B, true, true>(out, w, v, v_shift, h, d);
}

#undef TAMOK_ENC16_INLINE

}  // namespace

bool pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                    uint32_t w1_bits) {
    const int32_t* wc = w->coeffs;
    const int32_t* vc = v != nullptr ? v->coeffs : nullptr;
    const int32_t* hc = h != nullptr ? h->coeffs : nullptr;
    switch (w1_bits) {
        case 1: pack_hinted_forms<1>(out, wc, vc, v_shift, hc, d); return true;
        case 2: pack_hinted_forms<2>(out, wc, vc, v_shift, hc, d); return true;
        case 3: pack_hinted_forms<3>(out, wc, vc, v_shift, hc, d); return true;
        case 4: pack_hinted_forms<4>(out, wc, vc, v_shift, hc, d); return true;
        case 5: pack_hinted_forms<5>(out, wc, vc, v_shift, hc, d); return true;
        case 6: pack_hinted_forms<6>(out, wc, vc, v_shift, hc, d); return true;
        case 7: pack_hinted_forms<7>(out, wc, vc, v_shift, hc, d); return true;
        case 8: pack_hinted_forms<8>(out, wc, vc, v_shift, hc, d); return true;
        default: return false;
    }
}

// Four compares with zero into one 64-bit mask.
TAMOK_TARGET_AVX512 uint64_t nonzero_mask64(const int32_t* a) {
    uint64_t mask = 0;
    for (int q = 0; q < 4; ++q) {
        const __m512i v = _mm512_loadu_si512(a + 16 * q);
        mask |= static_cast<uint64_t>(_mm512_test_epi32_mask(v, v)) << (16 * q);
    }
    return mask;
}

TAMOK_TARGET_AVX512 int32_t check_norm(const poly* a, int32_t bound) {
    const __m512i b = _mm512_set1_epi32(bound);
    for (int i = 0; i < TAMOK_N; i += 64) {
        __mmask16 over = 0;
        for (int k = 0; k < 64; k += 16) {
            over = static_cast<__mmask16>(over | over_lanes(_mm512_loadu_si512(a->coeffs + i + k), b));
        }
        // Public: a failing coefficient rejects the candidate, which is discarded.
        if (ct_public(over != 0)) return -1;
    }
    return 0;
}

TAMOK_TARGET_AVX512 split_check_flags split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k,
                                                  int32_t w_bound, int32_t z_bound) {
    const __m512i half = _mm512_set1_epi32(static_cast<int>(1u << (x_shift - 1)));
    const __m512i mask = _mm512_set1_epi32(static_cast<int>((1u << x_shift) - 1u));
    const __m512i whalf = _mm512_set1_epi32(static_cast<int>(1u << (k - 1)));
    const __m512i wmask = _mm512_set1_epi32(static_cast<int>((2u << (k - 1)) - 1u));
    const __m512i wb = _mm512_set1_epi32(w_bound), zb = _mm512_set1_epi32(z_bound);
    const __m128i s = _mm_cvtsi32_si128(x_shift);
    __mmask16 wover = 0, zover = 0;
    for (int i = 0; i < TAMOK_N; i += 16) {
        const __m512i xv = _mm512_loadu_si512(x->coeffs + i);
        const __m512i lo = _mm512_sub_epi32(_mm512_and_si512(_mm512_add_epi32(xv, half), mask), half);
        const __m512i hi = _mm512_sra_epi32(_mm512_sub_epi32(xv, lo), s);
        const __m512i zv = _mm512_add_epi32(_mm512_loadu_si512(z->coeffs + i), lo);
        __m512i wv = _mm512_add_epi32(_mm512_add_epi32(_mm512_loadu_si512(w->coeffs + i), hi), whalf);
        wv = _mm512_sub_epi32(_mm512_and_si512(wv, wmask), whalf);
        _mm512_storeu_si512(z->coeffs + i, zv);
        _mm512_storeu_si512(w->coeffs + i, wv);
        wover = static_cast<__mmask16>(wover | over_lanes(wv, wb));
        zover = static_cast<__mmask16>(zover | over_lanes(zv, zb));
    }
    return {wover, zover};
}

TAMOK_TARGET_AVX512 uint32_t carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2,
                                        uint32_t* weight) {
    const __m512i b = _mm512_set1_epi32(bound);
    const __m512i offset = _mm512_set1_epi32(static_cast<int>(1u << log_gamma2));
    const __m512i one = _mm512_set1_epi32(1);
    const __m128i s = _mm_cvtsi32_si128(shift), hs = _mm_cvtsi32_si128(log_gamma2 + 1);
    __mmask16 over = 0;
    uint32_t count = 0;
    for (int i = 0; i < TAMOK_N; i += 16) {
        const __m512i u = _mm512_sll_epi32(_mm512_loadu_si512(ct0->coeffs + i), s);
        over = static_cast<__mmask16>(over | over_lanes(u, b));
        const __m512i xv = _mm512_add_epi32(_mm512_loadu_si512(h->coeffs + i), offset);
        const __m512i d = _mm512_srl_epi32(_mm512_xor_si512(xv, _mm512_add_epi32(xv, u)), hs);
        const __mmask16 bits = _mm512_test_epi32_mask(d, d);
        _mm512_storeu_si512(h->coeffs + i, _mm512_maskz_mov_epi32(bits, one));
        count += static_cast<uint32_t>(std::popcount(static_cast<unsigned>(bits)));
    }
    *weight += count;
    return over;
}

}  // namespace tamok::avx512

#endif  // TAMOK_HAVE_AVX512
