// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 table: the portable one with every entry this folder speeds up
// replaced. A constant here so that the AVX-512 table can start from it.
#pragma once

#include "native/portable/kernels.h"
#include "native/x86_64/avx2/kernels.h"
#include "native/x86_64/rorx.h"

#if TAMOK_HAVE_AVX2
namespace tamok::avx2 {

inline constexpr native::backend kTable = [] {
    native::backend t = portable::kTable;
    t.name = "avx2";
    t.runs = cpu::avx2_supported;
    t.ntt = poly_ntt32;
    t.invntt = poly_invntt32;
    t.invntt_unscaled = poly_invntt32_unscaled;
    t.basemul = poly_basemul32;
    t.add = poly_add32;
    t.sub = poly_sub32;
    t.final_reduce = poly_conditional_final_reduce32;
    t.twist = poly_twist32;
    t.mul_acc = poly_mul_acc32;
    t.crt = poly_crt;
    t.ternary_masks = ternary_masks;
    t.ternary_rows = ternary_rows;
    t.pack_leading = pack_leading;
    t.unpack_leading = unpack_leading;
    t.pack_hinted_w1 = pack_hinted_w1;
    t.nonzero_mask64 = nonzero_mask64;
    t.check_norm = check_norm;
    t.split_check = split_check;
    t.carry_hint = carry_hint;
    t.compress = x86_64::sm3_compress_rorx;
    t.compress_x8 = sm3_compress_x8;
    // An 8-lane step costs the same however many lanes carry data, about
    // three and a half single-lane blocks: lanes pay from four blocks on.
    t.min_lanes = 4;
    // A round is a chain of dependent vector operations that one set of
    // eight lanes cannot hide; two sets interleaved beat two 8-lane steps,
    // so batches beyond eight take the 16-lane kernel.
    t.compress_x16 = sm3_compress_x16;
    t.compress_digests = sm3_compress_digests;
    t.round_split_pack = round_split_pack;
    t.ternary_rows16 = ternary_rows16;
    return t;
}();

}  // namespace tamok::avx2
#endif
