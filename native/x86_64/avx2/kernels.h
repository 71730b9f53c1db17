// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernels of the AVX2 table (table.cpp): same contracts as the entries
// of the same name in native/api.h, same output bits as the portable ones.
// Declared only in builds with TAMOK_HAVE_AVX2; the table runs them only
// when cpu::avx2_supported().
#pragma once

#include <cstdint>

#include "native/types.h"
#include "platform/cpu.h"

namespace tamok::avx2 {

// Widths the field decoder handles: a field of up to 25 bits at any bit
// offset lies within four bytes.
inline constexpr uint32_t kMinUnpackWidth = 1;
inline constexpr uint32_t kMaxUnpackWidth = 24;

// Widths the field packer handles: every one from 9 to 16, where four fields
// fit a 64-bit lane, and the even ones up to 24, whose four-field halves end
// on a byte edge; below 9 the portable loops are as fast.
inline constexpr uint32_t kMinPackWidth = 9;
inline constexpr uint32_t kMaxPackWidth = 24;
constexpr bool packs_width(uint32_t w) {
    return w >= kMinPackWidth && w <= kMaxPackWidth && (w <= 16 || w % 2 == 0);
}

// Widths round_split_pack (AVX2 and AVX-512) takes for each of its outputs:
// two fields and the factor 2^w of their join fit madd's signed 16-bit words.
inline constexpr uint32_t kMinSplitWidth = 2;
inline constexpr uint32_t kMaxSplitWidth = 14;
constexpr bool splits_width(uint32_t w) { return w >= kMinSplitWidth && w <= kMaxSplitWidth; }
constexpr bool splits_widths(uint32_t e_w, uint32_t t0_w, uint32_t t1_w) {
    return splits_width(e_w) && splits_width(t0_w) && splits_width(t1_w);
}

#if TAMOK_HAVE_AVX2
// The transforms use lane-ordered copies of the two exported root tables;
// for any other (p, pinv, zetas) they run the portable transform.
void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas);
void poly_invntt32_unscaled(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv);
void poly_add32(poly* c, const poly* a, const poly* b, int32_t p);
void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p);
void poly_conditional_final_reduce32(poly* a, int32_t p);
void poly_twist32(poly* x, const int32_t* twist, int32_t p, int32_t pinv);
void poly_mul_acc32(poly* acc, const poly* x, const poly* y, int32_t p, int32_t pinv);
void poly_crt(poly* r, const poly* res1, const poly* res2);

void ternary_masks(const poly* c, uint64_t* plus, uint64_t* minus);
void ternary_rows(int32_t* r, const ternary_support& c, const int32_t* ext);
void ternary_rows16(int32_t* r, const ternary_support& c, const int16_t* ext);

// unpack_leading takes kMinUnpackWidth .. kMaxUnpackWidth but 8,
// pack_leading the widths of packs_width, pack_hinted_w1 w1_bits up to 8.
uint32_t pack_leading(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w);
uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);
bool pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                    uint32_t w1_bits);
uint64_t nonzero_mask64(const int32_t* a);
int32_t check_norm(const poly* a, int32_t bound);
split_check_flags split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                              int32_t z_bound);
uint32_t carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2, uint32_t* weight);

// Eight lanes in the eight 32-bit slots of the ymm registers, and sixteen
// as two such sets whose rounds are interleaved.
void sm3_compress_x8(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void sm3_compress_x16(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void sm3_compress_digests(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes, uint64_t nblocks,
                          uint8_t* const* digests);

// round_split_pack takes the widths of splits_widths.
bool round_split_pack(uint8_t* e, uint8_t* t0, uint8_t* t1, const poly* x, int32_t log_q, int32_t log_p, int32_t d);
#endif

}  // namespace tamok::avx2
