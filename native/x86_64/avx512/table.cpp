// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX-512 table: the AVX2 one with every entry this folder speeds up
// replaced (the field packer stays the AVX2 one).
#include "native/x86_64/avx2/table.h"
#include "native/x86_64/avx512/kernels.h"
#include "native/x86_64/tables.h"

#if TAMOK_HAVE_AVX512
namespace tamok::x86_64 {
namespace {

constexpr native::backend make_table(const native::backend& base) {
    native::backend t = base;
    t.name = "avx512";
    t.runs = cpu::avx512_supported;
    t.ntt = avx512::poly_ntt32;
    t.invntt = avx512::poly_invntt32;
    t.invntt_unscaled = avx512::poly_invntt32_unscaled;
    t.basemul = avx512::poly_basemul32;
    t.add = avx512::poly_add32;
    t.sub = avx512::poly_sub32;
    t.final_reduce = avx512::poly_conditional_final_reduce32;
    t.twist = avx512::poly_twist32;
    t.mul_acc = avx512::poly_mul_acc32;
    t.crt = avx512::poly_crt;
    t.compress_x8 = avx512::sm3_compress_x8;
    // An 8-lane step in ymm costs less than in the AVX2 kernel (single
    // rotates, three-input logic): lanes pay from three blocks on.
    t.min_lanes = 3;
    t.compress_x16 = avx512::sm3_compress_x16;
    t.compress_digests = avx512::sm3_compress_digests;
    // A 16-lane step is latency-bound (it costs about what an 8-lane ymm step
    // does); two sets interleaved take 32 lanes in little more time.
    t.compress_digests_x32 = avx512::sm3_compress_digests_x32;
    t.ternary_masks = avx512::ternary_masks;
    t.ternary_rows = avx512::ternary_rows;
    t.ternary_rows16 = avx512::ternary_rows16;
    t.unpack_leading = avx512::unpack_leading;
    t.pack_hinted_w1 = avx512::pack_hinted_w1;
    t.nonzero_mask64 = avx512::nonzero_mask64;
    t.check_norm = avx512::check_norm;
    t.split_check = avx512::split_check;
    t.carry_hint = avx512::carry_hint;
    t.round_split_pack = avx512::round_split_pack;
    return t;
}

}  // namespace

const native::backend avx512 = make_table(avx2::kTable);

}  // namespace tamok::x86_64
#endif
