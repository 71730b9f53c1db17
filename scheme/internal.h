// SPDX-License-Identifier: Apache-2.0 OR MIT
// Pieces shared by key generation, signing and verification.
#pragma once

#include <cstdint>
#include <numeric>
#include <type_traits>

#include "arith/ntt.h"
#include "arith/ring.h"
#include "arith/ternary_mul.h"
#include "arith/polyops.h"
#include "scheme/scheme.h"

namespace tamok::TAMOK_SCHEME_NS::detail {

// Public element A: every coefficient uniform modulo 2^24.
inline constexpr int kPublicBits = TAMOK_SIGN_LOG_Q;
inline constexpr int kMaskBits = TAMOK_SIGN_LOG_GAMMA1 + 1;
inline constexpr int kShift = TAMOK_SIGN_LOG_Q - TAMOK_SIGN_LOG_P;

// Bytes of the string c_tilde is the XOF of: mu || packed w1.
inline constexpr int kCTildeInputLen = TAMOK_SIGN_DIGEST_LEN + kParams.w1_bytes;

// The nonce byte steps by K modulo 256, so it takes 256 / gcd(K, 256)
// distinct values; after that many rejected attempts every further attempt
// would repeat one already rejected and the loop could never end.
inline constexpr int kMaxAttempts = 256 / std::gcd(TAMOK_K, 256);

// Calls attempt(nonce) with nonce = 0, K, 2K, ... (mod 256) until it returns
// true. Returns false, without further calls, after kMaxAttempts refusals.
template <class Attempt>
bool run_attempts(Attempt&& attempt) {
    uint8_t nonce = 0;
    for (int i = 0; i < kMaxAttempts; ++i) {
        if (attempt(nonce)) return true;
        nonce = static_cast<uint8_t>(nonce + TAMOK_K);
    }
    return false;
}

// Largest magnitude of a coefficient of c * t0 (TAU terms of at most 2^(D-1))
// and of c * t1 (t1 unpacked centred: at most 2^(T1_BITS-1)). Products with
// the challenge are exact sums of TAU rows (arith/ternary_mul.h); the bounds
// keep them far inside int32_t, and even below (p1 - 3) / 2, where a product
// modulo the first prime alone would still be exact.
static_assert(int64_t{TAMOK_SIGN_TAU} << (TAMOK_SIGN_D - 1) <= (TAMOK_NTT_P1 - 3) / 2);
static_assert(int64_t{TAMOK_SIGN_TAU} << (TAMOK_SIGN_T1_BITS - 1) <= (TAMOK_NTT_P1 - 3) / 2);

inline void ntt_p1(poly* a) {
    poly_ntt32(a, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, tamok_sign_zetas1);
}

// Products with the challenge c go one of two ways:
//   rows       the sum of c's TAU shifted rows of x (arith/ternary_mul.h),
//              whose cost grows with TAU;
//   transform  the first-prime transforms of c and x, their pointwise
//              product and one inverse transform, whose cost does not (x is
//              kept transformed, and c's transform is shared by the 2 K
//              products of an attempt).
// Rows are the faster for small TAU (sets A and B); the transform for set C
// (TAU 87). bench_arith measures both (docs/speed.md).
inline constexpr bool kChallengeRows = TAMOK_SIGN_TAU <= 40;

// c in the form its products take: its support, or its transform.
using challenge = std::conditional_t<kChallengeRows, ternary_support, poly>;

// K polys in the operand form of the row sums (arith/ternary_mul.h).
struct ternary_ring {
    ternary_operand x[TAMOK_K];
};
struct ternary_ring16 {
    ternary_operand16 x[TAMOK_K];
};

// The operand form of x for mul_challenge: x itself, or its transform.
inline void to_challenge_operand(poly* x) {
    if constexpr (!kChallengeRows) ntt_p1(x);
}

// The form a key keeps an operand that every attempt multiplies by c: the
// rows' operand form, or the transform. The rows take 16-bit words for an
// operand whose every product with c lies within int16_t (Bound: the largest
// magnitude of such a product).
template <int64_t Bound>
using kept_operand = std::conditional_t<!kChallengeRows, poly,
                                        std::conditional_t<(Bound <= INT16_MAX), ternary_operand16, ternary_operand>>;
template <int64_t Bound>
using kept_operand_ring =
    std::conditional_t<!kChallengeRows, ring,
                       std::conditional_t<(Bound <= INT16_MAX), ternary_ring16, ternary_ring>>;
// o from x; x is scratch (left transformed, or as it was).
inline void to_kept_operand(ternary_operand* o, poly* x) { ternary_operand_of(o, x); }
inline void to_kept_operand(ternary_operand16* o, poly* x) { ternary_operand_of(o, x); }
inline void to_kept_operand(poly* o, poly* x) {
    ntt_p1(x);
    *o = *x;
}

// c from the sampled poly (every coefficient -1, 0 or 1; public), in either
// form; sampled is used as scratch.
inline void challenge_of(ternary_support* c, poly* sampled) { ternary_support_of(c, sampled); }
inline void challenge_of(poly* c_hat, poly* sampled) {
    ntt_p1(sampled);
    *c_hat = *sampled;
}

// r = c * x exactly (centred), x in operand form, for any x whose product
// with c stays within (p1 - 3) / 2 (see above). r may be x.
inline void mul_challenge(poly* r, const ternary_support& c, const poly* x) { poly_mul_ternary(r, c, x); }
inline void mul_challenge(poly* r, const ternary_support& c, const ternary_operand& x) { poly_mul_ternary(r, c, x); }
inline void mul_challenge(poly* r, const ternary_support& c, const ternary_operand16& x) { poly_mul_ternary(r, c, x); }
inline void mul_challenge(poly* r, const poly& c_hat, const poly* x_hat) {
    poly_basemul32(r, &c_hat, x_hat, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV);
    poly_invntt32(r, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1);
    poly_conditional_final_reduce32(r, TAMOK_NTT_P1);
}
inline void mul_challenge(poly* r, const poly& c_hat, const poly& x_hat) { mul_challenge(r, c_hat, &x_hat); }

// s and e share one product with c: x = c * (s + 2^S e) = c*s + 2^S c*e
// exactly, with |c*s|, |c*e| <= BETA < 2^(S-1), so c*s is x reduced centred
// modulo 2^S and c*e the rest shifted down. |x| <= BETA (1 + 2^S) is far
// below (p1 - 3) / 2, and where the products are rows (BETA 64 and 72)
// S = 8 keeps it within int16_t (18 504 at most), so that the rows run on
// 16-bit words; set C's transform takes S = 9 (BETA 174).
inline constexpr int kSeShift = kChallengeRows ? 8 : 9;
static_assert(TAMOK_SIGN_BETA < (1 << (kSeShift - 1)));
static_assert(int64_t{TAMOK_SIGN_BETA} * ((1 << kSeShift) + 1) <= (TAMOK_NTT_P1 - 3) / 2);

// The largest products with c of the kept operands: c (s + 2^S e), c t0
// and c t1 (see above); with rows, s + 2^S e and t1 take 16-bit words.
inline constexpr int64_t kSeProductBound = int64_t{TAMOK_SIGN_BETA} * ((1 << kSeShift) + 1);
inline constexpr int64_t kT0ProductBound = int64_t{TAMOK_SIGN_TAU} << (TAMOK_SIGN_D - 1);
inline constexpr int64_t kT1ProductBound = int64_t{TAMOK_SIGN_TAU} << (TAMOK_SIGN_T1_BITS - 1);
static_assert(!kChallengeRows || (kSeProductBound <= INT16_MAX && kT1ProductBound <= INT16_MAX));

// The input bits of the message representative's XOF over tr || m must fit
// 64 bits; longer messages are refused.
inline constexpr uint64_t kMaxMessageBytes = UINT64_MAX / 8 - TAMOK_SIGN_DIGEST_LEN;

}  // namespace tamok::TAMOK_SCHEME_NS::detail
