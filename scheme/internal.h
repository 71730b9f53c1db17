// SPDX-License-Identifier: Apache-2.0 OR MIT
// Pieces shared by key generation, signing and verification.
#pragma once

#include <cstdint>
#include <numeric>

#include "arith/ntt.h"
#include "arith/polyops.h"
#include "scheme/scheme.h"

namespace tamok::TAMOK_SCHEME_NS::detail {

// Public element A: every coefficient uniform modulo 2^24.
inline constexpr int kPublicBits = TAMOK_SIGN_LOG_Q;
inline constexpr int kMaskBits = TAMOK_SIGN_LOG_GAMMA1 + 1;
inline constexpr int kShift = TAMOK_SIGN_LOG_Q - TAMOK_SIGN_LOG_P;

// Bytes of the seed string sign_seed || rnd || mu || packed w1; rho_prime is
// the XOF of its first 256 bytes, c_tilde of the part from mu on.
inline constexpr int kMuOffset = 2 * TAMOK_SIGN_SEED_LEN;
inline constexpr int kW1Offset = kMuOffset + TAMOK_SIGN_DIGEST_LEN;
inline constexpr int kSeedStringLen = kW1Offset + kParams.w1_bytes;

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

// s and e share one product with c: x = c * (s + 2^S e) = c*s + 2^S c*e
// exactly, with |c*s|, |c*e| <= BETA < 2^(S-1), so c*s is x reduced centred
// modulo 2^S and c*e the rest shifted down. |x| <= BETA (1 + 2^S) is far
// below (p1 - 3) / 2.
inline constexpr int kSeShift = 9;
static_assert(TAMOK_SIGN_BETA < (1 << (kSeShift - 1)));
static_assert(int64_t{TAMOK_SIGN_BETA} * ((1 << kSeShift) + 1) <= (TAMOK_NTT_P1 - 3) / 2);

// z += c*s and w += c*e from x = c*s + 2^S c*e. Branch-free (all secret);
// wrapping adds in uint32_t.
inline void add_split_products(poly* z, poly* w, const poly* x) {
    constexpr uint32_t half = 1u << (kSeShift - 1), mask = (1u << kSeShift) - 1;
    for (int i = 0; i < TAMOK_N; ++i) {
        const uint32_t xi = static_cast<uint32_t>(x->coeffs[i]);
        const uint32_t cs = ((xi + half) & mask) - half;
        const int32_t ce = static_cast<int32_t>(xi - cs) >> kSeShift;  // exact: xi - cs is a multiple of 2^S
        z->coeffs[i] = static_cast<int32_t>(static_cast<uint32_t>(z->coeffs[i]) + cs);
        w->coeffs[i] = static_cast<int32_t>(static_cast<uint32_t>(w->coeffs[i]) + static_cast<uint32_t>(ce));
    }
}

inline void ntt_p1(poly* a) {
    poly_ntt32(a, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, tamok_sign_zetas1);
}

// The input bits of the message representative's XOF over tr || m must fit
// 64 bits; longer messages are refused.
inline constexpr uint64_t kMaxMessageBytes = UINT64_MAX / 8 - TAMOK_SIGN_DIGEST_LEN;

}  // namespace tamok::TAMOK_SCHEME_NS::detail
