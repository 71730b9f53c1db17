// SPDX-License-Identifier: Apache-2.0 OR MIT
// Parameter sets A, B and C.
//
// Each set is one row of base constants; every size, offset and bound the
// code uses is derived from that row here, at compile time, so no length is
// written twice. The published key and signature lengths are asserted below.
//
// This header is set-independent: all three sets are visible as
// tamok::params::set_a / set_b / set_c. Code compiled for one set gets the
// upper-case TAMOK_* names of its set from params/set.h.
#pragma once

#include <cstdint>

namespace tamok::params {

// The constants that distinguish the sets; everything else follows.
struct base {
    int k;           // polys per ring element (y^K = x + 2)
    int log_p;       // rounding modulus of key generation, P = 2^log_p
    int d;           // low bits of b kept in t0
    int log_gamma1;  // masking range gamma1 = 2^log_gamma1
    int log_gamma2;  // gamma2 = 2^log_gamma2, alpha = 2 * gamma2
    int tau;         // nonzero coefficients of the challenge
    int omega;       // largest accepted total hint weight
    int ctilde_len;  // bytes of the challenge seed
};

// All values of one set, derived from its base row.
struct set {
    // base
    int k, log_p, d, log_gamma1, log_gamma2, tau, omega, ctilde_len;

    // moduli and widths
    int n;            // coefficients per poly
    int log_q;        // public modulus Q = 2^log_q
    int32_t q, p;
    int eta_bits;     // width of s and e; also the rounding shift log_q - log_p
    int eta;          // s, e in [-eta, eta - 1]
    int t1_bits;      // width of t1
    int w1_bits;      // width of w1
    int z_bits;       // width of a packed z coefficient
    int shift;        // rounding shift log_q - log_p
    int t1_shift;     // shift applied to c*t1 in verification: d + shift

    // bounds (all exclusive)
    int32_t gamma1, gamma2, alpha;
    int beta;         // tau * eta: largest |c*s|, |c*e|
    int32_t z_bound;  // every |z| below gamma1 - beta
    int32_t r0_bound; // every |r0| below gamma2 - beta
    int32_t ct0_bound;// every |2^shift * c * t0| below gamma2

    // fixed byte lengths of named values
    int seed_len;     // rho, sign_seed, rnd
    int digest_len;   // tr, mu, rho_prime

    // packed sizes
    int poly_t1_bytes, poly_t0_bytes, poly_eta_bytes, poly_z_bytes, poly_w1_bytes;
    int w1_bytes;     // K polys of packed w1 (hashed, never stored)
    int hint_bytes;   // (omega + k) ten-bit fields

    // Public key:  rho | t1
    int pk_rho, pk_t1, pk_len;
    // Secret key:  rho | sign_seed | tr | s | e | t0
    int sk_rho, sk_sign_seed, sk_tr, sk_s, sk_e, sk_t0, sk_len;
    // Signature:   c_tilde | z | h
    int sig_ctilde, sig_z, sig_h, sig_len;
};

constexpr set derive(base b) {
    set s{};
    s.k = b.k;
    s.log_p = b.log_p;
    s.d = b.d;
    s.log_gamma1 = b.log_gamma1;
    s.log_gamma2 = b.log_gamma2;
    s.tau = b.tau;
    s.omega = b.omega;
    s.ctilde_len = b.ctilde_len;

    s.n = 1024;
    s.log_q = 24;
    s.q = int32_t{1} << s.log_q;
    s.p = int32_t{1} << s.log_p;
    s.eta_bits = s.log_q - s.log_p;
    s.eta = 1 << (s.eta_bits - 1);
    s.t1_bits = s.log_p - s.d;
    s.w1_bits = s.log_q - s.log_gamma2 - 1;
    s.z_bits = s.log_gamma1 + 1;
    s.shift = s.log_q - s.log_p;
    s.t1_shift = s.d + s.shift;

    s.gamma1 = int32_t{1} << s.log_gamma1;
    s.gamma2 = int32_t{1} << s.log_gamma2;
    s.alpha = int32_t{1} << (s.log_gamma2 + 1);
    s.beta = s.tau * s.eta;
    s.z_bound = s.gamma1 - s.beta;
    s.r0_bound = s.gamma2 - s.beta;
    s.ct0_bound = s.gamma2;

    s.seed_len = 64;
    s.digest_len = 128;

    // A poly packed at width w takes 1024 * w bits = 128 * w bytes.
    s.poly_t1_bytes = 128 * s.t1_bits;
    s.poly_t0_bytes = 128 * s.d;
    s.poly_eta_bytes = 128 * s.eta_bits;
    s.poly_z_bytes = 128 * s.z_bits;
    s.poly_w1_bytes = 128 * s.w1_bits;
    s.w1_bytes = s.k * s.poly_w1_bytes;
    s.hint_bytes = (s.omega + s.k) * 10 / 8;

    s.pk_rho = 0;
    s.pk_t1 = s.pk_rho + s.seed_len;
    s.pk_len = s.pk_t1 + s.k * s.poly_t1_bytes;

    s.sk_rho = 0;
    s.sk_sign_seed = s.sk_rho + s.seed_len;
    s.sk_tr = s.sk_sign_seed + s.seed_len;
    s.sk_s = s.sk_tr + s.digest_len;
    s.sk_e = s.sk_s + s.k * s.poly_eta_bytes;
    s.sk_t0 = s.sk_e + s.k * s.poly_eta_bytes;
    s.sk_len = s.sk_t0 + s.k * s.poly_t0_bytes;

    s.sig_ctilde = 0;
    s.sig_z = s.sig_ctilde + s.ctilde_len;
    s.sig_h = s.sig_z + s.k * s.poly_z_bytes;
    s.sig_len = s.sig_h + s.hint_bytes;
    return s;
}

//                                k  log_p  d  log_g1 log_g2 tau omega ctilde
inline constexpr set set_a = derive({1, 21, 11, 18, 17, 16, 79, 32});
inline constexpr set set_b = derive({2, 22, 13, 19, 18, 36, 210, 64});
inline constexpr set set_c = derive({5, 22, 14, 21, 20, 87, 399, 128});

// Conditions the code relies on, for every set.
constexpr bool consistent(const set& s) {
    return s.eta_bits == s.shift                       // s and e are as wide as the rounding shift
        && (s.omega + s.k) * 10 % 8 == 0               // the hint section is whole bytes
        && s.t1_bits + s.t1_shift == s.log_q           // 2^T1_BITS * 2^(D+shift) = Q
        && s.w1_bits + s.log_gamma2 + 1 == s.log_q     // w1 covers the top bits of Q
        && s.z_bits <= 24 && s.eta_bits >= 1           // sampling widths 1..24
        && s.ctilde_len + 1 <= 129 && s.digest_len + 1 <= 129;  // sampler seed lengths
}
static_assert(consistent(set_a) && consistent(set_b) && consistent(set_c));

// Published lengths (public key / secret key / signature).
static_assert(set_a.pk_len == 1344 && set_a.sk_len == 2432 && set_a.sig_len == 2564);
static_assert(set_b.pk_len == 2368 && set_b.sk_len == 4608 && set_b.sig_len == 5449);
static_assert(set_c.pk_len == 5184 && set_c.sk_len == 11776 && set_c.sig_len == 14713);

// Derived values the algorithms use, as tabulated for the three sets.
static_assert(set_a.z_bound == 262080 && set_b.z_bound == 524216 && set_c.z_bound == 2096978);
static_assert(set_a.r0_bound == 131008 && set_b.r0_bound == 262072 && set_c.r0_bound == 1048402);
static_assert(set_a.beta == 64 && set_b.beta == 72 && set_c.beta == 174);
static_assert(set_a.hint_bytes == 100 && set_b.hint_bytes == 265 && set_c.hint_bytes == 505);
static_assert(set_a.w1_bytes == 768 && set_b.w1_bytes == 1280 && set_c.w1_bytes == 1920);
static_assert(set_a.sig_h == 2464 && set_b.sig_h == 5184 && set_c.sig_h == 14208);
static_assert(set_a.sk_t0 == 1024 && set_b.sk_t0 == 1280 && set_c.sk_t0 == 2816);

}  // namespace tamok::params
