// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 field decoder and packer, hinted w1 packing, norm check, hint
// mask and the checks of a signing attempt.
#include "native/x86_64/avx2/kernels.h"

#if TAMOK_HAVE_AVX2

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "native/types.h"
#include "platform/ct.h"

namespace tamok::avx2 {

namespace {

// Eight w-bit fields take exactly w bytes. Field j starts at bit j * w of the
// group: fields 0..3 are read from a 16-byte load at the group's start,
// fields 4..7 from one at byte (4 w) / 8. A byte shuffle moves the four bytes
// that hold each field into its 32-bit slot, a variable shift drops the bits
// below it, a mask the bits above. Field j of the upper half ends within
// byte (7 w + w - 1) / 8 - (4 w) / 8 <= 12 of its load, so both loads cover
// their fields; the upper load reaches byte (4 w) / 8 + 15 of the group.
struct layout {
    alignas(32) uint8_t shuffle[32];
    alignas(32) uint32_t shift[8];
    uint32_t upper;  // byte offset of the upper load
    uint32_t reach;  // bytes from the group's start that the two loads read
};

constexpr layout make_layout(uint32_t w) {
    layout l{};
    l.upper = 4 * w / 8;
    l.reach = l.upper + 16;
    for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t bit = j * w;
        const uint32_t base = j < 4 ? 0 : l.upper;
        const uint32_t byte = bit / 8 - base;
        for (uint32_t b = 0; b < 4; ++b) {
            // Bytes past the load (only above a field's last byte) read as zero.
            const uint32_t src = byte + b;
            l.shuffle[4 * j + b] = static_cast<uint8_t>(src < 16 ? src : 0x80);
        }
        l.shift[j] = bit % 8;
    }
    return l;
}

constexpr std::array<layout, kMaxUnpackWidth + 1> kLayouts = [] {
    std::array<layout, kMaxUnpackWidth + 1> t{};
    for (uint32_t w = kMinUnpackWidth; w <= kMaxUnpackWidth; ++w) t[w] = make_layout(w);
    return t;
}();

// The layout keeps every field inside its 16-byte load.
constexpr bool fields_within_loads() {
    for (uint32_t w = kMinUnpackWidth; w <= kMaxUnpackWidth; ++w) {
        const layout& l = kLayouts[w];
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t base = j < 4 ? 0 : l.upper;
            if ((j * w + w - 1) / 8 - base > 15 || j * w / 8 < base) return false;
        }
    }
    return true;
}
static_assert(fields_within_loads());

}  // namespace

TAMOK_TARGET_AVX2 uint32_t unpack_groups(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w) {
    const layout& l = kLayouts[w];
    const size_t total = size_t{n} * w / 8;
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.shuffle));
    const __m256i shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.shift));
    const __m256i mask = _mm256_set1_epi32(static_cast<int>((1u << w) - 1u));
    // Decoding gives 2^(w-1) - 1 - field.
    const __m256i offset = _mm256_set1_epi32(static_cast<int>((1u << (w - 1)) - 1u));
    uint32_t done = 0;
    for (size_t pos = 0; done < n && pos + l.reach <= total; pos += w, done += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos + l.upper));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        v = _mm256_shuffle_epi8(v, shuffle);
        v = _mm256_and_si256(_mm256_srlv_epi32(v, shift), mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), _mm256_sub_epi32(offset, v));
    }
    return done;
}

namespace {

// 32 fields, each below 2^B (B <= 8), packed LSB first into 4 B bytes.
// The values go to bytes in order, then each 64-bit word of eight bytes
// folds pairs of fields together three times (bytes, 16-bit and 32-bit
// halves), which leaves its eight fields in its low 8 B bits.
template <uint32_t B>
TAMOK_TARGET_AVX2 [[gnu::always_inline]] inline void pack_32(uint8_t* out, const __m256i r[4], uint8_t words64[32]) {
    static_assert(B >= 1 && B <= 8);
    const __m256i words = _mm256_packus_epi32(r[0], r[1]), words2 = _mm256_packus_epi32(r[2], r[3]);
    // Dword d of the byte vector holds fields 4 d' .. 4 d' + 3 of vector
    // (d mod 4) for d' = d / 4: the permutation restores coefficient order.
    __m256i x = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words2),
                                            _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    x = _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi16(0x00FF)),
                        _mm256_srli_epi64(_mm256_and_si256(x, _mm256_set1_epi16(static_cast<short>(0xFF00))), 8 - B));
    x = _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi32(0x0000FFFF)),
                        _mm256_srli_epi64(_mm256_and_si256(x, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u))),
                                          16 - 2 * B));
    x = _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi64x(0x00000000FFFFFFFF)),
                        _mm256_srli_epi64(_mm256_and_si256(x, _mm256_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000u))),
                                          32 - 4 * B));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words64), x);
    for (uint32_t k = 0; k < 4; ++k) std::memcpy(out + B * k, words64 + 8 * k, B);
}

template <uint32_t B>
TAMOK_TARGET_AVX2 void pack_hinted(uint8_t* out, const int32_t* w, const int32_t* v, int32_t v_shift, const int32_t* h,
                                   int32_t d) {
    const __m256i half = _mm256_set1_epi32(static_cast<int>(1u << (d - 1)));
    const __m256i low_mask = _mm256_set1_epi32(static_cast<int>((1u << d) - 1u));
    const __m256i field_mask = _mm256_set1_epi32(static_cast<int>((1u << B) - 1u));
    const __m256i field_offset = _mm256_set1_epi32(static_cast<int>((1u << (B - 1)) - 1u));
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    const __m128i vs = _mm_cvtsi32_si128(v_shift), ds = _mm_cvtsi32_si128(d);
    alignas(32) uint8_t words64[32];
    for (int i = 0; i < TAMOK_N; i += 32) {
        __m256i r[4];
        for (int k = 0; k < 4; ++k) {
            const int at = i + 8 * k;
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + at));
            if (v != nullptr) {
                x = _mm256_sub_epi32(x, _mm256_sll_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + at)), vs));
            }
            // power2round: lo centred modulo 2^d, hi = (x - lo) >> d.
            const __m256i lo = _mm256_sub_epi32(_mm256_and_si256(_mm256_add_epi32(x, half), low_mask), half);
            __m256i hi = _mm256_sra_epi32(_mm256_sub_epi32(x, lo), ds);
            if (h != nullptr) {
                // The hint moves hi by +1 (lo >= 0) or -1 (lo < 0) where h != 0.
                const __m256i hv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at));
                const __m256i step = _mm256_or_si256(_mm256_srai_epi32(lo, 31), one);
                hi = _mm256_add_epi32(hi, _mm256_andnot_si256(_mm256_cmpeq_epi32(hv, zero), step));
            }
            // The field poly_pack writes: 2^(B-1) - 1 - hi modulo 2^B.
            r[k] = _mm256_and_si256(_mm256_sub_epi32(field_offset, hi), field_mask);
        }
        pack_32<B>(out + static_cast<std::size_t>(i / 32) * 4 * B, r, words64);
    }
    // The last packed words of a secret w.
    volatile uint8_t* wipe = words64;
    for (int k = 0; k < 32; ++k) wipe[k] = 0;
}

}  // namespace

TAMOK_TARGET_AVX2 void pack_hinted_w1_coeffs(uint8_t* out, const int32_t* w, const int32_t* v, int32_t v_shift,
                                             const int32_t* h, int32_t d, uint32_t w1_bits) {
    switch (w1_bits) {
        case 1: pack_hinted<1>(out, w, v, v_shift, h, d); return;
        case 2: pack_hinted<2>(out, w, v, v_shift, h, d); return;
        case 3: pack_hinted<3>(out, w, v, v_shift, h, d); return;
        case 4: pack_hinted<4>(out, w, v, v_shift, h, d); return;
        case 5: pack_hinted<5>(out, w, v, v_shift, h, d); return;
        case 6: pack_hinted<6>(out, w, v, v_shift, h, d); return;
        case 7: pack_hinted<7>(out, w, v, v_shift, h, d); return;
        default: pack_hinted<8>(out, w, v, v_shift, h, d); return;
    }
}

namespace {

// The fields f_i = (2^(w-1) - 1 - a_i) mod 2^w of eight coefficients, pairs
// joined in each 64-bit lane: lane k holds f_2k | f_2k+1 << w (2w bits).
TAMOK_TARGET_AVX2 inline __m256i field_pairs(const int32_t* a, __m256i offset, __m256i mask, __m128i ws) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i f = _mm256_and_si256(_mm256_sub_epi32(offset, v), mask);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    return _mm256_or_si256(_mm256_and_si256(f, low32), _mm256_sll_epi64(_mm256_srli_epi64(f, 32), ws));
}

// Groups of eight coefficients whose stores, bytes g w .. g w + reach of
// group g, stay within the n w / 8 bytes of the output.
inline uint32_t groups_within(uint32_t n, uint32_t w, uint32_t reach) {
    const uint32_t total = n * w / 8;
    return total < reach ? 0 : std::min(n / 8, (total - reach) / w + 1);
}

// w <= 16: the pairs of each half join in its low word (4w <= 64 bits), the
// two halves' words v0, v1 in one 128-bit value v0 | v1 << 4w, stored as 16
// bytes of which the first w are the group's; the next group's store covers
// the rest.
TAMOK_TARGET_AVX2 uint32_t pack_quads(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w, __m256i offset,
                                      __m256i mask, __m128i ws) {
    const uint32_t groups = groups_within(n, w, 16);
    const auto w2 = static_cast<long long>(2 * w), w4 = static_cast<long long>(4 * w);
    const __m256i up = _mm256_setr_epi64x(0, w2, 0, w2);
    const __m128i up4 = _mm_setr_epi32(0, 0, static_cast<int>(w4), 0);
    const __m128i down4 = _mm_setr_epi32(64, 0, static_cast<int>(64 - w4), 0);  // a count of 64 gives 0
    for (uint32_t g = 0; g < groups; ++g) {
        const __m256i x = _mm256_sllv_epi64(field_pairs(a + 8 * g, offset, mask, ws), up);
        // 64-bit lanes 0 and 2: the four-field words v0 and v1; moved to lanes 0, 1.
        const __m128i v = _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_or_si256(x, _mm256_bsrli_epi128(x, 8)), 0x08));
        const __m128i lo = _mm_sllv_epi64(v, up4);
        const __m128i r = _mm_blend_epi32(_mm_or_si128(lo, _mm_bsrli_si128(lo, 8)), _mm_srlv_epi64(v, down4), 0xC);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t{g} * w), r);
    }
    return 8 * groups;
}

// Even w up to 24: pairs of pairs in each 128-bit half (4w <= 96 bits, a
// whole number of bytes, zero above), the halves stored in order, 16 bytes
// each, the second over the zeros of the first; the next group's stores
// cover what the second leaves above its w / 2 bytes.
TAMOK_TARGET_AVX2 uint32_t pack_halves(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w, __m256i offset,
                                       __m256i mask, __m128i ws) {
    const uint32_t half_bytes = w / 2;
    const uint32_t groups = groups_within(n, w, half_bytes + 16);
    const auto w2 = static_cast<long long>(2 * w);
    const __m256i up = _mm256_setr_epi64x(0, w2, 0, w2);
    const __m256i down = _mm256_setr_epi64x(64, 64 - w2, 64, 64 - w2);  // a count of 64 gives 0
    for (uint32_t g = 0; g < groups; ++g) {
        const __m256i t = field_pairs(a + 8 * g, offset, mask, ws);
        // Per half: low word t_0 | t_1 << 2w, high word t_1 >> (64 - 2w).
        const __m256i x = _mm256_sllv_epi64(t, up);
        const __m256i lo = _mm256_or_si256(x, _mm256_bsrli_epi128(x, 8));
        const __m256i u = _mm256_blend_epi32(lo, _mm256_srlv_epi64(t, down), 0xCC);
        uint8_t* o = out + size_t{g} * w;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + half_bytes), _mm256_extracti128_si256(u, 1));
    }
    return 8 * groups;
}

}  // namespace

TAMOK_TARGET_AVX2 uint32_t pack_groups(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w) {
    const __m256i offset = _mm256_set1_epi32(static_cast<int>((1u << (w - 1)) - 1u));
    const __m256i mask = _mm256_set1_epi32(static_cast<int>((1u << w) - 1u));
    const __m128i ws = _mm_cvtsi32_si128(static_cast<int>(w));
    return w <= 16 ? pack_quads(out, a, n, w, offset, mask, ws) : pack_halves(out, a, n, w, offset, mask, ws);
}

// Eight compares with zero, their sign masks eight bits at a time.
TAMOK_TARGET_AVX2 uint64_t nonzero_mask64(const int32_t* a) {
    uint64_t zero = 0;
    for (int q = 0; q < 8; ++q) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8 * q));
        const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_setzero_si256())));
        zero |= static_cast<uint64_t>(static_cast<uint32_t>(bits)) << (8 * q);
    }
    return ~zero;
}

namespace {

// Sign bit set where |a| > limit (= bound - 1) as signed words; abs(INT32_MIN)
// stays negative and its own sign bit is folded in.
TAMOK_TARGET_AVX2 inline __m256i over_lanes(__m256i a, __m256i limit) {
    const __m256i mag = _mm256_abs_epi32(a);
    return _mm256_or_si256(mag, _mm256_cmpgt_epi32(mag, limit));
}

TAMOK_TARGET_AVX2 inline uint32_t any_sign(__m256i v) {
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
}

TAMOK_TARGET_AVX2 inline __m256i limit_of(int32_t bound) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(bound) - 1u));
}

}  // namespace

TAMOK_TARGET_AVX2 inline bool block_over_bound(const int32_t* a, int32_t bound) {
    const __m256i limit = limit_of(bound);
    __m256i over = _mm256_setzero_si256();
    for (int i = 0; i < 64; i += 8) {
        over = _mm256_or_si256(over, over_lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), limit));
    }
    return any_sign(over) != 0;
}

TAMOK_TARGET_AVX2 split_check_flags split_check_coeffs(int32_t* z, int32_t* w, const int32_t* x, int32_t x_shift,
                                                       int32_t k, int32_t w_bound, int32_t z_bound) {
    const __m256i half = _mm256_set1_epi32(static_cast<int>(1u << (x_shift - 1)));
    const __m256i mask = _mm256_set1_epi32(static_cast<int>((1u << x_shift) - 1u));
    const __m256i whalf = _mm256_set1_epi32(static_cast<int>(1u << (k - 1)));
    const __m256i wmask = _mm256_set1_epi32(static_cast<int>((2u << (k - 1)) - 1u));
    const __m256i wlimit = limit_of(w_bound), zlimit = limit_of(z_bound);
    const __m128i s = _mm_cvtsi32_si128(x_shift);
    __m256i wover = _mm256_setzero_si256(), zover = _mm256_setzero_si256();
    for (int i = 0; i < TAMOK_N; i += 8) {
        auto* zp = reinterpret_cast<__m256i*>(z + i);
        auto* wp = reinterpret_cast<__m256i*>(w + i);
        const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        const __m256i lo = _mm256_sub_epi32(_mm256_and_si256(_mm256_add_epi32(xv, half), mask), half);
        const __m256i hi = _mm256_sra_epi32(_mm256_sub_epi32(xv, lo), s);
        const __m256i zv = _mm256_add_epi32(_mm256_loadu_si256(zp), lo);
        __m256i wv = _mm256_add_epi32(_mm256_add_epi32(_mm256_loadu_si256(wp), hi), whalf);
        wv = _mm256_sub_epi32(_mm256_and_si256(wv, wmask), whalf);
        _mm256_storeu_si256(zp, zv);
        _mm256_storeu_si256(wp, wv);
        wover = _mm256_or_si256(wover, over_lanes(wv, wlimit));
        zover = _mm256_or_si256(zover, over_lanes(zv, zlimit));
    }
    return {any_sign(wover), any_sign(zover)};
}

TAMOK_TARGET_AVX2 uint32_t carry_hint_coeffs(int32_t* h, const int32_t* ct0, int32_t shift, int32_t bound,
                                             int32_t log_gamma2, uint32_t* weight) {
    const __m256i limit = limit_of(bound);
    const __m256i offset = _mm256_set1_epi32(static_cast<int>(1u << log_gamma2));
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    const __m128i s = _mm_cvtsi32_si128(shift), hs = _mm_cvtsi32_si128(log_gamma2 + 1);
    __m256i over = zero, count = zero;
    for (int i = 0; i < TAMOK_N; i += 8) {
        auto* hp = reinterpret_cast<__m256i*>(h + i);
        const __m256i u = _mm256_sll_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ct0 + i)), s);
        over = _mm256_or_si256(over, over_lanes(u, limit));
        const __m256i xv = _mm256_add_epi32(_mm256_loadu_si256(hp), offset);
        const __m256i d = _mm256_srl_epi32(_mm256_xor_si256(xv, _mm256_add_epi32(xv, u)), hs);
        const __m256i bit = _mm256_andnot_si256(_mm256_cmpeq_epi32(d, zero), one);
        _mm256_storeu_si256(hp, bit);
        count = _mm256_add_epi32(count, bit);
    }
    // Eight lane counts of at most 128 each.
    const __m128i c4 = _mm_add_epi32(_mm256_castsi256_si128(count), _mm256_extracti128_si256(count, 1));
    const __m128i c2 = _mm_add_epi32(c4, _mm_unpackhi_epi64(c4, c4));
    const __m128i c1 = _mm_add_epi32(c2, _mm_shuffle_epi32(c2, 1));
    *weight += static_cast<uint32_t>(_mm_cvtsi128_si32(c1));
    return any_sign(over);
}

// ---- The table's entries ---------------------------------------------------------

uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w) {
    // Width 8 is a byte copy the portable loop does as fast.
    if (w < kMinUnpackWidth || w > kMaxUnpackWidth || w == 8) return 0;
    return unpack_groups(out, n, in, w);
}

uint32_t pack_leading(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w) {
    return packs_width(w) ? pack_groups(out, a, n, w) : 0;
}

bool pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                    uint32_t w1_bits) {
    if (w1_bits > 8) return false;
    pack_hinted_w1_coeffs(out, w->coeffs, v != nullptr ? v->coeffs : nullptr, v_shift,
                          h != nullptr ? h->coeffs : nullptr, d, w1_bits);
    return true;
}

int32_t check_norm(const poly* a, int32_t bound) {
    for (int i = 0; i < TAMOK_N; i += 64) {
        // Public: a failing coefficient rejects the candidate, which is discarded.
        if (ct_public(block_over_bound(a->coeffs + i, bound))) return -1;
    }
    return 0;
}

split_check_flags split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                              int32_t z_bound) {
    return split_check_coeffs(z->coeffs, w->coeffs, x->coeffs, x_shift, k, w_bound, z_bound);
}

uint32_t carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2, uint32_t* weight) {
    return carry_hint_coeffs(h->coeffs, ct0->coeffs, shift, bound, log_gamma2, weight);
}

}  // namespace tamok::avx2

#endif  // TAMOK_HAVE_AVX2
