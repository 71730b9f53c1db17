// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX2 twins of the packing and norm-check loops that run on every signing
// attempt and every verification: the unpacking and packing of fixed-width
// fields (the XOF output of the samplers, z, t1, t0), the hinted w1, the
// infinity-norm check, the hint mask and the two one-pass checks of a
// signing attempt. Built
// when TAMOK_HAVE_AVX2; the portable loops of pack.cpp and hint.cpp call them
// when cpu::use_avx2(), so TAMOK_SIGN_PORTABLE=1 keeps the portable loops.
// Each returns exactly what its portable twin returns.
#pragma once

#include <cstdint>

#include "encode/hint.h"
#include "platform/cpu.h"

namespace tamok::encode_avx2 {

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

#if TAMOK_HAVE_AVX2
// Packs the leading groups of eight coefficients of a[0 .. n) at width w
// (packs_width(w)) as the portable packer does, and
// returns how many it packed: a multiple of 8, at most n. Writes no byte at
// or beyond out + n * w / 8, so the last group or two are left to the
// caller; n must be a multiple of 8. Branch-free over the values.
uint32_t pack_leading(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w);

// Decodes the leading groups of eight w-bit fields (w in kMinUnpackWidth ..
// kMaxUnpackWidth) of in[0 .. n * w / 8) into out, as the portable decoder
// does, and returns how many fields it decoded: a multiple of 8, at most n.
// Reads no byte at or beyond in + n * w / 8, so a few trailing groups are
// left to the caller; n must be a multiple of 8.
uint32_t unpack_leading(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);

// poly_pack_hinted_w1 (hint.h) on the coefficient arrays of its polys (v and
// h may be null), for w1_bits in 1..8. Branch-free over the values: w may be
// a signer's secret commitment.
void pack_hinted_w1(uint8_t* out, const int32_t* w, const int32_t* v, int32_t v_shift, const int32_t* h, int32_t d,
                    uint32_t w1_bits);

// Bit k set iff a[k] != 0, for k in 0 .. 64.
uint64_t nonzero_mask64(const int32_t* a);

// Whether any of a[0 .. 64) has |a| >= bound (bound in 0 .. 2^31 - 1;
// INT32_MIN counts as over any bound). Branch-free over the values.
bool block_over_bound(const int32_t* a, int32_t bound);

// poly_split_check and poly_carry_hint (hint.h) on the coefficient arrays of
// their polys.
split_check_flags split_check(int32_t* z, int32_t* w, const int32_t* x, int32_t x_shift, int32_t k, int32_t w_bound,
                              int32_t z_bound);
uint32_t carry_hint(int32_t* h, const int32_t* ct0, int32_t shift, int32_t bound, int32_t log_gamma2,
                    uint32_t* weight);
#endif

}  // namespace tamok::encode_avx2
