// Arithmetic modulo one of the two NTT primes: Montgomery multiplication,
// lazy conditional reductions, the negacyclic transform of one poly and the
// pointwise operations of the transform domain. Set-independent.
//
// Every function takes the prime and its matched constants as arguments; the
// two matched sets are
//   (TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1, precomputed_twist1)
//   (TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2, precomputed_twist2).
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok {

inline constexpr int32_t TAMOK_NTT_P1 = 1073707009;          // 0x3FFF7801
inline constexpr int32_t TAMOK_NTT_P2 = 1073698817;          // 0x3FFF5801
inline constexpr int32_t TAMOK_NTT_NEG_P1_INV = -138446849;  // -p1^-1 mod 2^32 (0xF7BF77FF)
inline constexpr int32_t TAMOK_NTT_NEG_P2_INV = -775989249;  // -p2^-1 mod 2^32 (0xD1BF57FF)
inline constexpr int32_t TAMOK_NTT_INV_SCALE1 = 2162144;     // R^2 / 1024 mod p1
inline constexpr int32_t TAMOK_NTT_INV_SCALE2 = 12123488;    // R^2 / 1024 mod p2

// zetas[k] = R * w^brv10(k) mod p in [0, p); entry 0 is never read.
extern const int32_t tamok_sign_zetas1[TAMOK_N];
extern const int32_t tamok_sign_zetas2[TAMOK_N];
// poly_ntt32 of (2R, R, 0, ...): the transform of x + 2 in Montgomery form, in [-p, p).
extern const int32_t precomputed_twist1[TAMOK_N];
extern const int32_t precomputed_twist2[TAMOK_N];

int32_t montgomery_mul32(int32_t a, int32_t b, int32_t p, int32_t pinv);
int32_t conditional_reduce32(int32_t a, int32_t p);
int32_t conditional_final_reduce32(int32_t a, int32_t p);
int32_t add32(int32_t a, int32_t b, int32_t p);
int32_t sub32(int32_t a, int32_t b, int32_t p);

void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas);
void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv);
void poly_add32(poly* c, const poly* a, const poly* b, int32_t p);
void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p);
void poly_conditional_final_reduce32(poly* a, int32_t p);

}  // namespace tamok
