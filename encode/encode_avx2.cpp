// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 field decoder and norm check.
#include "encode/encode_avx2.h"

#if TAMOK_HAVE_AVX2

#include <immintrin.h>

#include <array>
#include <cstddef>

namespace tamok::encode_avx2 {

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

TAMOK_TARGET_AVX2 uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w) {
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

TAMOK_TARGET_AVX2 bool block_over_bound(const int32_t* a, int32_t bound) {
    // |a| > bound - 1 as signed 32-bit words; abs(INT32_MIN) stays negative,
    // so its sign bit is folded in as well.
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(bound) - 1u));
    __m256i over = _mm256_setzero_si256();
    for (int i = 0; i < 64; i += 8) {
        const __m256i mag = _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)));
        over = _mm256_or_si256(over, _mm256_or_si256(mag, _mm256_cmpgt_epi32(mag, limit)));
    }
    return _mm256_movemask_ps(_mm256_castsi256_ps(over)) != 0;
}

}  // namespace tamok::encode_avx2

#endif  // TAMOK_HAVE_AVX2
