// SPDX-License-Identifier: Apache-2.0 OR MIT
// Every kernel a backend may replace, and the choice of one backend.
//
// A backend is one table of the entries below. The portable table
// (native/portable/) is the reference; every other table (one folder per
// instruction set: native/x86_64/avx2/, native/x86_64/avx512/) returns the
// same bits as the portable entry for every input in the entry's domain,
// lazy ranges included, and fills every entry (an entry it does not speed up
// points at the portable kernel). The code above native/ (arith, encode, the
// hashing) calls active() and never tests the CPU; the kernels behind a
// table never test it either.
//
// For each entry: the domain of its inputs, the range of its outputs, which
// inputs may be secret (the kernel then neither branches on them nor reads
// addresses derived from them), and which arguments may alias. Bounds on
// 32-bit words are on their signed value unless said otherwise; p is one of
// the two primes of native/types.h, pinv its Montgomery constant.
#pragma once

#include <cstdint>
#include <span>

#include "native/types.h"

namespace tamok::native {

struct backend {
    const char* name;
    // Whether this CPU (and operating system) runs the table, whatever the
    // environment says.
    bool (*runs)();

    // ---- Arithmetic modulo one NTT prime (the transform domain) ----------------
    // Every input may be secret. The pointwise kernels work coefficient by
    // coefficient, so an output may be the same poly as any input.
    //
    // ntt: natural order in [-2p, 2p) -> bit-reversed order in [-p, p).
    // invntt: bit-reversed order in [-p, p) -> natural order in (-p, p), times
    //   1024 * scale * 2^-32 (scale = TAMOK_NTT_INV_SCALE1/2 gives the inverse).
    // invntt_unscaled: the same without the final factor: range [-p, p), times
    //   1024 (for products whose transforms carry the factor already).
    // The fast tables run lane-ordered copies of the two exported root tables
    // and the portable kernel for any other (p, pinv, zetas).
    void (*ntt)(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
    void (*invntt)(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas);
    void (*invntt_unscaled)(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
    // c[i] = a[i] b[i] 2^-32 mod p: |a[i] b[i]| < 2^31 p -> (-p, p).
    void (*basemul)(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv);
    // c[i] = a[i] +- b[i] reduced: [-p, p) -> [-p, p).
    void (*add)(poly* c, const poly* a, const poly* b, int32_t p);
    void (*sub)(poly* c, const poly* a, const poly* b, int32_t p);
    // a[i] centred: [-p, p) -> [-(p-1)/2, (p+1)/2].
    void (*final_reduce)(poly* a, int32_t p);
    // x[i] = x[i] twist[i] 2^-32: the product by x + 2 in the transform domain
    // (twist = precomputed_twist1 or 2). [-p, p) -> (-p, p).
    void (*twist)(poly* x, const int32_t* twist, int32_t p, int32_t pinv);
    // acc[i] = acc[i] + x[i] y[i] 2^-32 reduced: acc in [-p, p), x, y in
    // [-p, p] -> acc in [-p, p).
    void (*mul_acc)(poly* acc, const poly* x, const poly* y, int32_t p, int32_t pinv);
    // r[i] = the integer congruent to res1[i] mod p1 and res2[i] mod p2,
    // centred modulo 2^24: res1 in (-p1, p1), res2 in (-p2, p2) -> [-2^23,
    // 2^23 - 1]. r may be res1 or res2.
    void (*crt)(poly* r, const poly* res1, const poly* res2);

    // ---- Products with a public ternary poly (the challenge) -------------------
    // plus[w], minus[w] for w < kMaskWords (ternary_detail): bit k set iff
    // c[64 w + k] is 1 (-1). c is public.
    void (*ternary_masks)(const poly* c, uint64_t* plus, uint64_t* minus);
    // r[k] = sum over the support of c of +- ext[N + k - pos], wrapping
    // modulo 2^32 (ext[0 .. N) = -x, ext[N .. 2N) = x, x may be secret; the
    // positions are public and choose the addresses). r may not alias ext.
    void (*ternary_rows)(int32_t* r, const ternary_support& c, const int32_t* ext);

    // ---- Packing, hints and checks (encode) ---------------------------------------
    // The field packer: packs the leading groups of eight of a[0 .. n) at
    // width w (w in 1..32, n a multiple of 8) exactly as the portable packer
    // does, and returns how many it packed (a multiple of 8, at most n; 0 for
    // a width it does not take). Writes no byte at or beyond out + n w / 8,
    // so the caller's portable loops pack the rest. a may be secret.
    uint32_t (*pack_leading)(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w);
    // The field decoder: decodes the leading groups of eight w-bit fields of
    // in[0 .. n w / 8) into out, as the portable decoder does, and returns how
    // many (as pack_leading). Reads no byte at or beyond in + n w / 8. in may
    // be secret.
    uint32_t (*unpack_leading)(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);
    // poly_pack_hinted_w1 (encode/hint.h): w1_bits in 1..24, d in 1..31,
    // v_shift in 0..31; v and h may be null. w (a signer's commitment) and v
    // may be secret. Writes exactly 128 w1_bits bytes and returns true, or
    // writes nothing and returns false for a w1_bits it does not take.
    //
    // These three take part of their inputs; the portable table takes none
    // (packs 0 fields, returns false), and the reference is the caller's
    // portable loop in encode/, which also finishes what the entry left.
    bool (*pack_hinted_w1)(uint8_t* out, const poly* w, const poly* v, int32_t v_shift, const poly* h, int32_t d,
                           uint32_t w1_bits);
    // Bit k set iff a[k] != 0, for k in 0 .. 64 (a hint row: public).
    uint64_t (*nonzero_mask64)(const int32_t* a);
    // 0 if every |a_i| < bound, -1 otherwise (bound in 0 .. 2^31 - 1; INT32_MIN
    // is over any bound). a may be secret: the coefficients are checked in
    // blocks of 64 without a branch, and only which block of a rejected
    // candidate failed first is leaked.
    int32_t (*check_norm)(const poly* a, int32_t bound);
    // poly_split_check and poly_carry_hint (encode/hint.h): every input
    // secret, branch-free; the flags / the return value are the caller's to
    // decide on.
    split_check_flags (*split_check)(poly* z, poly* w, const poly* x, int32_t x_shift, int32_t k, int32_t w_bound,
                                     int32_t z_bound);
    uint32_t (*carry_hint)(poly* h, const poly* ct0, int32_t shift, int32_t bound, int32_t log_gamma2,
                           uint32_t* weight);

    // ---- SM3 compression -------------------------------------------------------
    // Add-rotate-xor on 32-bit words: neither branches nor addresses depend on
    // the states or the blocks (which may be secret); lane and block counts
    // are public.
    //
    // One chaining state over nblocks consecutive 64-byte blocks.
    void (*compress)(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks);
    // Up to eight independent states: lane l (lanes in 1..kLanes) compresses
    // nblocks consecutive blocks from blocks[l] into states[l]; states[l] and
    // blocks[l] for l >= lanes are not touched.
    void (*compress_x8)(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
    // Fewest independent blocks worth a compress_x8 call; smaller batches go
    // through compress one by one.
    int min_lanes;
    // As compress_x8 with lanes in 1..kMaxLanes; null when the table has no
    // kernel wider than compress_x8 (callers then batch by kLanes).
    void (*compress_x16)(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
    // The digest kernel: lanes in 1..kMaxLanes, each lane from its own
    // starting state, digests[l][0 .. 32) = the state after compressing
    // nblocks blocks of blocks[l] from h0[l], big-endian; h0 entries may
    // repeat and are not changed. Null when the table has none: callers copy
    // the states and store the digests around compress_x8 / compress_x16.
    void (*compress_digests)(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes, uint64_t nblocks,
                             uint8_t* const* digests);
    // compress_digests with lanes in 1..kWideLanes, for the batches of more
    // than kMaxLanes independent blocks (the XOF's counters across its
    // messages). Null when the table has none: callers batch by kMaxLanes.
    void (*compress_digests_x32)(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes,
                                 uint64_t nblocks, uint8_t* const* digests);

    // ---- Key generation ------------------------------------------------------------
    // One poly x of A s rounded and split in one pass: with s = log_q - log_p,
    // b = (x + 2^(s-1)) / 2^s rounded down, modulo 2^log_p (ties up); e = x -
    // 2^s b modulo 2^32, whose low s bits are the rounding error; t0 = b
    // reduced centred modulo 2^d, in [-2^(d-1), 2^(d-1) - 1], and t1 = (b -
    // t0) / 2^d, in [0, 2^(log_p - d)]. x any int32 (A s lies in [-2^23,
    // 2^23 - 1]); 1 <= log_p < log_q <= 31, 1 <= d <= log_p. Every input
    // secret, branch-free; e may be x, t0 and t1 alias nothing.
    void (*round_split)(poly* e, poly* t0, poly* t1, const poly* x, int32_t log_q, int32_t log_p, int32_t d);
    // round_split with its three outputs packed as poly_pack (encode/pack.h)
    // packs them: e at width log_q - log_p, t0 at d, t1 at log_p - d, 128 w
    // bytes each; returns true. Or writes nothing and returns false for
    // widths it does not take (the portable table takes none; the caller
    // then runs round_split and the packers, the reference). x secret and
    // left unchanged; the three outputs overlap neither x nor each other.
    bool (*round_split_pack)(uint8_t* e, uint8_t* t0, uint8_t* t1, const poly* x, int32_t log_q, int32_t log_p,
                             int32_t d);
    // ---- Products with a public ternary poly, in 16-bit sums ---------------------
    // ternary_rows on 16-bit words: r[k] = the sum over the support of c of
    // +- ext[N + k - pos], wrapping modulo 2^16, sign-extended to 32 bits
    // (ext[0 .. N) = -x, ext[N .. 2N) = x modulo 2^16; the product itself
    // when the caller's bound keeps it within int16_t). Twice the sums per
    // instruction of ternary_rows. c public, x may be secret; r may not alias
    // ext.
    void (*ternary_rows16)(int32_t* r, const ternary_support& c, const int16_t* ext);
};

// The table every entry of the library runs, chosen once (at the first call)
// from what platform/cpu decided: the AVX-512 table when cpu::use_avx512(),
// else the AVX2 one when cpu::use_avx2(), else the portable one (built with
// rorx for the SM3 compression on a CPU with AVX2 and BMI2).
const backend& active();
// The reference table.
const backend& portable();
// Every table of this build, the portable one first, whether this CPU runs
// it or not (backend::runs): the list the tests hold against portable().
std::span<const backend* const> all();
// The table of all() with this name if this CPU runs it, else null.
const backend* find(const char* name);

}  // namespace tamok::native
