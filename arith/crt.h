// SPDX-License-Identifier: Apache-2.0 OR MIT
// Recombination of residues modulo p1 and p2. Set-independent.
#pragma once

#include <cstdint>

#include "arith/modarith.h"
#include "arith/ntt.h"
#include "arith/poly.h"

namespace tamok {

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

// The integer congruent to res1 mod p1 and res2 mod p2 in [-(P-3)/2, (P+1)/2], P = p1 p2.
// Domain: res1 in (-p1, p1), res2 in (-p2, p2).
int64_t crt(int32_t res1, int32_t res2);
// r[i] = crt(res1[i], res2[i]) reduced centred modulo 2^24, in [-2^23, 2^23 - 1].
// Runs the kernel of arith::active() (backend.h); r may be res1 or res2.
void poly_crt(poly* r, const poly* res1, const poly* res2);

}  // namespace tamok
