// SPDX-License-Identifier: Apache-2.0 OR MIT
// What the kernels of native/ take: the poly type, the two NTT primes with
// their Montgomery and CRT constants, the root tables, and the small records
// some entries read or return. Everything above native/ (arith, encode, the
// hashing) sees these through its own headers, which include this one; the
// kernels include nothing else outside native/ and platform/.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "native/modarith.h"

namespace tamok {

inline constexpr int TAMOK_N = 1024;

// One element of Z[x]/(x^1024 + 1), or its transform modulo one NTT prime.
// Aligned so that vector loads of whole rows never split a cache line.
struct alignas(64) poly {
    int32_t coeffs[TAMOK_N];
};

// ---- The two NTT primes ------------------------------------------------------
// The matched sets every transform takes:
//   (TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1, precomputed_twist1)
//   (TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2, precomputed_twist2).

inline constexpr int32_t TAMOK_NTT_P1 = 1073707009;  // 0x3FFF7801
inline constexpr int32_t TAMOK_NTT_P2 = 1073698817;  // 0x3FFF5801
static_assert(modarith::is_prime(TAMOK_NTT_P1) && TAMOK_NTT_P1 % 2048 == 1 && TAMOK_NTT_P1 < (1 << 30));
static_assert(modarith::is_prime(TAMOK_NTT_P2) && TAMOK_NTT_P2 % 2048 == 1 && TAMOK_NTT_P2 < (1 << 30));

// -p^-1 mod 2^32, the Montgomery constant of each prime.
inline constexpr int32_t TAMOK_NTT_NEG_P1_INV = modarith::neg_inv32(TAMOK_NTT_P1);
inline constexpr int32_t TAMOK_NTT_NEG_P2_INV = modarith::neg_inv32(TAMOK_NTT_P2);
static_assert(TAMOK_NTT_NEG_P1_INV == -138446849);  // 0xF7BF77FF
static_assert(TAMOK_NTT_NEG_P2_INV == -775989249);  // 0xD1BF57FF

// R = 2^32 modulo each prime: the Montgomery form of 1.
inline constexpr int32_t TAMOK_NTT_R_MOD_P1 = modarith::r_mod(TAMOK_NTT_P1);
inline constexpr int32_t TAMOK_NTT_R_MOD_P2 = modarith::r_mod(TAMOK_NTT_P2);
static_assert(TAMOK_NTT_R_MOD_P1 == 139260 && TAMOK_NTT_R_MOD_P2 == 172028);

// R^2 / 1024 mod p: turns the factor 1024 of the inverse butterflies into R.
inline constexpr int32_t TAMOK_NTT_INV_SCALE1 = modarith::inv_scale(TAMOK_NTT_P1, TAMOK_N);
inline constexpr int32_t TAMOK_NTT_INV_SCALE2 = modarith::inv_scale(TAMOK_NTT_P2, TAMOK_N);
static_assert(TAMOK_NTT_INV_SCALE1 == 2162144 && TAMOK_NTT_INV_SCALE2 == 12123488);

// Generators whose ((p - 1) / 2048)-th powers are the primitive 2048-th roots
// of unity the transforms use.
inline constexpr int32_t TAMOK_NTT_GENERATOR1 = 13;
inline constexpr int32_t TAMOK_NTT_GENERATOR2 = 3;

// zetas[k] = R * w^brv10(k) mod p in [0, p); entry 0 is never read.
extern const int32_t tamok_sign_zetas1[TAMOK_N];
extern const int32_t tamok_sign_zetas2[TAMOK_N];
// poly_ntt32 of (2R, R, 0, ...): the transform of x + 2 in Montgomery form, in [-p, p).
extern const int32_t precomputed_twist1[TAMOK_N];
extern const int32_t precomputed_twist2[TAMOK_N];

// ---- Recombination of the two residues (CRT) -----------------------------------

// P = p1 p2, just below 2^60.
inline constexpr int64_t p1p2 = int64_t{TAMOK_NTT_P1} * TAMOK_NTT_P2;
static_assert(p1p2 == 1152837945367908353);  // 0x0FFFB400D93ED001

// e1 = p2 (p2^-1 mod p1): 1 mod p1, 0 mod p2.  e2 = p1 (p1^-1 mod p2): 0 mod p1, 1 mod p2.
inline constexpr int64_t TAMOK_CRT_E1 =
    int64_t{TAMOK_NTT_P2} *
    static_cast<int64_t>(modarith::invmod(TAMOK_NTT_P2 % TAMOK_NTT_P1, TAMOK_NTT_P1));
inline constexpr int64_t TAMOK_CRT_E2 =
    int64_t{TAMOK_NTT_P1} * static_cast<int64_t>(modarith::invmod(TAMOK_NTT_P1, TAMOK_NTT_P2));
static_assert(TAMOK_CRT_E1 == 288350213630098940);  // 0x04006CFDD6547DFC
static_assert(TAMOK_CRT_E2 == 864487731737809414);  // 0x0BFF470302EA5206
static_assert(TAMOK_CRT_E1 + TAMOK_CRT_E2 == p1p2 + 1);

// m_i = floor(2^32 e_i / P): res_i m_i / 2^32 approximates res_i e_i / P.
inline constexpr int64_t TAMOK_CRT_M1 =
    static_cast<int64_t>(modarith::scaled_quotient32(TAMOK_CRT_E1, p1p2));
inline constexpr int64_t TAMOK_CRT_M2 =
    static_cast<int64_t>(modarith::scaled_quotient32(TAMOK_CRT_E2, p1p2));
static_assert(TAMOK_CRT_M1 == 1074266111);  // 0x4007FFFF
static_assert(TAMOK_CRT_M2 == 3220701184);  // 0xBFF80000

// H = (P - 1) / 2; results lie in [-H + 1, H + 1].
inline constexpr int64_t TAMOK_CRT_H = (p1p2 - 1) / 2;
static_assert(TAMOK_CRT_H == 576418972683954176);

// ---- Records of the encode kernels ---------------------------------------------

// The flags of poly_split_check: nonzero iff some |w_i| >= w_bound, and some
// |z_i| >= z_bound.
struct split_check_flags {
    uint32_t w_over;
    uint32_t z_over;
};

// ---- Products with a ternary poly ------------------------------------------------

// The nonzero coefficients of a ternary poly: the positions of the +1s in
// pos[0 .. plus), then those of the -1s in pos[plus .. plus + minus).
struct ternary_support {
    uint16_t pos[TAMOK_N];
    int plus;
    int minus;
};

namespace ternary_detail {
// Output coefficients per pass over the support: the sums of one block stay
// in registers while every row is added (eight ymm registers; sixteen sums,
// four xmm registers, where the compiler vectorises the portable loop for
// the baseline target).
inline constexpr int kBlock = 64;
inline constexpr int kPortableBlock = 16;
static_assert(TAMOK_N % kBlock == 0 && TAMOK_N % kPortableBlock == 0);
// Mask words of a support: bit k of plus[w] (minus[w]) is set iff
// coefficient 64 w + k is 1 (-1).
inline constexpr int kMaskWords = TAMOK_N / 64;
}  // namespace ternary_detail

// ---- SM3 lanes --------------------------------------------------------------------

namespace sm3 {

inline constexpr int kLanes = 8;
// The most lanes any backend's compress_x16 takes.
inline constexpr int kMaxLanes = 16;
// The most lanes a backend's compress_digests_x32 takes.
inline constexpr int kWideLanes = 32;

// Round constants already rotated by the round index, shared by every
// compression: T_j <<< (j mod 32), with T_j = 0x79cc4519 for rounds 0-15 and
// 0x7a879d8a for rounds 16-63.
inline constexpr std::array<uint32_t, 64> kRoundConstants = [] {
    std::array<uint32_t, 64> t{};
    for (int j = 0; j < 64; ++j) {
        t[static_cast<std::size_t>(j)] = std::rotl(j < 16 ? 0x79cc4519u : 0x7a879d8au, j % 32);
    }
    return t;
}();
static_assert(kRoundConstants[0] == 0x79cc4519u && kRoundConstants[1] == 0xf3988a32u &&
              kRoundConstants[15] == 0x228cbce6u);
static_assert(kRoundConstants[16] == 0x9d8a7a87u && kRoundConstants[32] == 0x7a879d8au &&
              kRoundConstants[63] == 0x3d43cec5u);

}  // namespace sm3

}  // namespace tamok
