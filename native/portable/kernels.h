// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernels of the portable table and the table itself (kTable). Contracts:
// the entries of the same name in native/api.h. Every other table starts
// from kTable and replaces the entries it speeds up, so an entry no backend
// speeds up yet runs its portable kernel everywhere.
#pragma once

#include <cstdint>

#include "native/api.h"
#include "native/types.h"

namespace tamok::portable {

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

uint32_t pack_leading(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w);
uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);
bool pack_hinted_w1(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                    uint32_t w1_bits);
uint64_t nonzero_mask64(const int32_t* a);
int32_t check_norm(const poly* a, int32_t bound);
split_check_flags split_check(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                              int32_t z_bound);
uint32_t carry_hint(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2, uint32_t* weight);

void sm3_compress(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks);
// Eight single-lane compressions.
void sm3_compress_x8(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void round_split(poly* e, poly* t0, poly* t1, const poly* x, int32_t log_q, int32_t log_p, int32_t d);
// Takes no widths.
bool round_split_pack(uint8_t* e, uint8_t* t0, uint8_t* t1, const poly* x, int32_t log_q, int32_t log_p, int32_t d);


// The portable table: always runs.
inline bool runs() { return true; }
inline constexpr native::backend kTable = {
    .name = "portable",
    .runs = runs,
    .ntt = poly_ntt32,
    .invntt = poly_invntt32,
    .invntt_unscaled = poly_invntt32_unscaled,
    .basemul = poly_basemul32,
    .add = poly_add32,
    .sub = poly_sub32,
    .final_reduce = poly_conditional_final_reduce32,
    .twist = poly_twist32,
    .mul_acc = poly_mul_acc32,
    .crt = poly_crt,
    .ternary_masks = ternary_masks,
    .ternary_rows = ternary_rows,
    .pack_leading = pack_leading,
    .unpack_leading = unpack_leading,
    .pack_hinted_w1 = pack_hinted_w1,
    .nonzero_mask64 = nonzero_mask64,
    .check_norm = check_norm,
    .split_check = split_check,
    .carry_hint = carry_hint,
    // One lane costs the same as one single-lane compression.
    .compress = sm3_compress,
    .compress_x8 = sm3_compress_x8,
    .min_lanes = 1,
    .compress_x16 = nullptr,
    .compress_digests = nullptr,
    .compress_digests_x32 = nullptr,
    .round_split = round_split,
    .round_split_pack = round_split_pack,
    .ternary_rows16 = ternary_rows16,
};

}  // namespace tamok::portable
