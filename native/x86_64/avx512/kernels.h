// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernels of the AVX-512 table (table.cpp): same contracts as the
// entries of the same name in native/api.h, same output bits as the portable
// ones, sixteen coefficients per instruction. Declared only in builds with
// TAMOK_HAVE_AVX512; the table runs them only when cpu::avx512_supported().
// The entries it does not speed up are the AVX2 kernels.
#pragma once

#include <cstdint>

#include "native/types.h"
#include "platform/cpu.h"

#if TAMOK_HAVE_AVX512
namespace tamok::avx512 {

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

// Sixteen lanes in zmm registers, and eight in ymm registers with the same
// instructions.
void sm3_compress_x8(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void sm3_compress_x16(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void sm3_compress_digests(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes, uint64_t nblocks,
                          uint8_t* const* digests);
// Up to thirty-two lanes as two sets of sixteen whose rounds are interleaved.
void sm3_compress_digests_x32(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes, uint64_t nblocks,
                              uint8_t* const* digests);

// 128 sums in eight registers per pass over the support.
void ternary_rows(int32_t* r, const ternary_support& c, const int32_t* ext);
void ternary_masks(const poly* c, uint64_t* plus, uint64_t* minus);
// 256 sums of 16 bits in eight registers per pass.
void ternary_rows16(int32_t* r, const ternary_support& c, const int16_t* ext);

// The decoder takes the widths of the AVX2 one, sixteen fields a group.
uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);
bool pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                    uint32_t w1_bits);
uint64_t nonzero_mask64(const int32_t* a);
int32_t check_norm(const poly* a, int32_t bound);
split_check_flags split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                              int32_t z_bound);
uint32_t carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2, uint32_t* weight);

// The widths of the AVX2 kernel (avx2::splits_widths).
bool round_split_pack(uint8_t* e, uint8_t* t0, uint8_t* t1, const poly* x, int32_t log_q, int32_t log_p, int32_t d);

}  // namespace tamok::avx512
#endif
