// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX-512 field decoder and one-pass attempt checks.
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

#undef TAMOK_ENC16_INLINE

}  // namespace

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
