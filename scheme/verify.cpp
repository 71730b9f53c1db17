// SPDX-License-Identifier: Apache-2.0 OR MIT
// Verification: recompute the commitment's high bits from A * z - c * t1 * 2^(D + shift)
// and the hints, hash them with the message representative, and compare with
// the challenge seed of the signature. Everything here is public data.
#include <cstring>

#include "arith/ring_mul.h"
#include "encode/challenge.h"
#include "encode/hint.h"
#include "encode/ring_pack.h"
#include "encode/rounding.h"
#include "encode/uniform.h"
#include "scheme/internal.h"
#include "scheme/keys.h"
#include "hash/xof.h"

namespace tamok::TAMOK_SCHEME_NS {

namespace {

using namespace detail;

// Equality of two byte strings of length n, without an early exit.
bool equal_bytes(const uint8_t* a, const uint8_t* b, int n) {
    uint8_t diff = 0;
    for (int i = 0; i < n; ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

// z from the signature, or false if it is out of bound: the cheap rejection,
// before any product is formed.
bool unpack_response(ring* z, const uint8_t* sn) {
    ring_unpack(z, sn + kParams.sig_z, kMaskBits);
    for (int j = 0; j < TAMOK_K; ++j) {
        if (poly_check_norm(&z->x[j], kParams.z_bound) != 0) return false;
    }
    return true;
}


// The hints, w1' = UseHint(w') and the comparison of XOF(mu || w1') with
// c_tilde, where w'_j = w_j - (c t1)_j 2^(D + shift) in any representative
// modulo 2^24, with ct1(j, scratch) pointing to (c t1)_j (formed in scratch
// or read where it already is), or null where w already is w': the packed
// w1' keeps r1 modulo 2^W1_BITS and r0 modulo 2^(gamma2 bits + 1), which
// together are w' modulo 2^24.
static_assert(TAMOK_SIGN_W1_BITS + TAMOK_SIGN_LOG_GAMMA2 + 1 == 24);
template <class ChallengeTimesT1>
int32_t hash_commitment(const uint8_t* sn, const ring& w, ChallengeTimesT1&& ct1, const uint8_t* mu) {
    ring h;
    if (ring_unpack_hint(&h, sn + kParams.sig_h) != 0) return -1;

    // c_tilde' = XOF(mu || packed w1').
    uint8_t c_tilde_input[kCTildeInputLen];
    std::memcpy(c_tilde_input, mu, TAMOK_SIGN_DIGEST_LEN);
    for (int j = 0; j < TAMOK_K; ++j) {
        poly scratch;
        // Packing keeps r1 modulo 2^W1_BITS, which is what the signer hashed.
        poly_pack_hinted_w1(c_tilde_input + TAMOK_SIGN_DIGEST_LEN + j * kParams.poly_w1_bytes, &w.x[j],
                            ct1(j, &scratch), kParams.t1_shift, &h.x[j], TAMOK_SIGN_LOG_GAMMA2 + 1,
                            TAMOK_SIGN_W1_BITS);
    }

    uint8_t c_tilde_prime[TAMOK_SIGN_CTILDE_LEN];
    pseudoXOF(8 * TAMOK_SIGN_CTILDE_LEN, c_tilde_input, 8 * uint64_t{sizeof c_tilde_input}, c_tilde_prime);
    return equal_bytes(c_tilde_prime, sn + kParams.sig_ctilde, TAMOK_SIGN_CTILDE_LEN) ? 0 : -1;
}

// Everything after w = A z from the key bytes: the challenge, then w' = A z -
// c t1 2^(D + shift) row by row, and hash_commitment. t1 is unpacked centred
// modulo 2^T1_BITS; since 2^T1_BITS * 2^(D + shift) = 2^24, the
// representative does not change w' modulo 2^24. c t1 lies within int16_t
// in every set (TAU 2^(T1_BITS - 1) <= 11 136), so it is 16-bit rows in
// every set: for set C's TAU 87 they cost less than a transform of t1 and
// an inverse one, and c needs its support only, not its transform.
static_assert(kT1ProductBound <= INT16_MAX);
[[gnu::noinline]] int32_t finish_verify(const uint8_t* sn, const ring& az, const uint8_t* pk, const uint8_t* mu) {
    ternary_support c;
    {
        poly sampled;
        if (poly_sampleInBall(&sampled, sn + kParams.sig_ctilde) != 0) return -1;
        ternary_support_of(&c, &sampled);
    }
    // w' = A z - c t1 2^(D + shift) = w + c e + 2^shift c t0 (mod 2^24).
    return hash_commitment(
        sn, az,
        [&](int j, poly* v) {
            poly_unpack(v, pk + kParams.pk_t1 + j * kParams.poly_t1_bytes, TAMOK_SIGN_T1_BITS);
            // t1 is public: its operand form needs no wipe.
            ternary_operand16 o;
            ternary_operand_of(&o, v);
            poly_mul_ternary(v, c, o);
            return static_cast<const poly*>(v);
        },
        mu);
}

// w' = A z - 2^(D + shift) c t1 = A z + u t1 with u = -2^(D + shift) c, in one
// ring product from the prepared transforms of A and t1, or false if z is out
// of bound or c_tilde gives no challenge. Exact: |A z| stays far below the
// product bound (|z| < 2^21), and |u t1| <= tau 2^(D + shift + T1_BITS - 1) = tau 2^23.
static_assert(int64_t{3 * TAMOK_K - 2} * TAMOK_N * (int64_t{1} << 23) * kParams.z_bound +
                  int64_t{TAMOK_SIGN_TAU} * (int64_t{1} << 23) <=
              TAMOK_RING_MUL_MAX_COEFF);
[[maybe_unused]] [[gnu::noinline]] bool prepared_commitment(ring* w, const ring32x2& a_hat, const ring32x2& t1_hat,
                                           const uint8_t* sn) {
    ring z;
    if (!unpack_response(&z, sn)) return false;
    poly u_hat[2];
    if (poly_sampleInBall(&u_hat[0], sn + kParams.sig_ctilde) != 0) return false;
    for (int32_t& u : u_hat[0].coeffs) {
        // c in {-1, 0, 1}: u = -c 2^(D + shift), formed in uint32_t.
        u = static_cast<int32_t>((0u - static_cast<uint32_t>(u)) << kParams.t1_shift);
    }
    u_hat[1] = u_hat[0];
    ntt_p1(&u_hat[0]);
    poly_ntt32(&u_hat[1], TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, tamok_sign_zetas2);
    ring_mul_hat_acc32x2(w, &a_hat, &z, u_hat, &t1_hat);
    return true;
}

// The same where t1 is kept in the rows' operand form: w = A z here, and
// w' = w - 2^(D + shift) c t1 row by row as the hints are applied.
[[maybe_unused]] [[gnu::noinline]] bool prepared_commitment(ring* w, const ring32x2& a_hat,
                                                            const ternary_ring16& /*t1*/, const uint8_t* sn) {
    ring z;
    if (!unpack_response(&z, sn)) return false;
    ring_mul_hat32x2(w, &a_hat, &z);
    return true;
}

// Verification under a prepared key, after w from prepared_commitment.
// (Each set uses one form of each pair of overloads here, by prepared_t1.)
[[maybe_unused]] int32_t hash_prepared(const ring& w, const ring32x2& /*t1_hat*/, const uint8_t* sn, const uint8_t* mu) {
    return hash_commitment(sn, w, [](int, poly*) { return static_cast<const poly*>(nullptr); }, mu);
}
[[maybe_unused]] int32_t hash_prepared(const ring& w, const ternary_ring16& t1, const uint8_t* sn,
                                       const uint8_t* mu) {
    ternary_support c;  // t1 in the rows' form: c as its support
    {
        poly sampled;
        if (poly_sampleInBall(&sampled, sn + kParams.sig_ctilde) != 0) return -1;
        ternary_support_of(&c, &sampled);
    }
    return hash_commitment(
        sn, w,
        [&](int j, poly* v) {
            poly_mul_ternary(v, c, t1.x[j]);
            return static_cast<const poly*>(v);
        },
        mu);
}

// t1 of the public key bytes in the prepared form.
[[maybe_unused]] void prepare_t1(ring32x2* t1_hat, const uint8_t* pk) {
    ring t1;
    ring_unpack(&t1, pk + kParams.pk_t1, TAMOK_SIGN_T1_BITS);
    ring_hat32x2(t1_hat, &t1);
}
[[maybe_unused]] void prepare_t1(ternary_ring16* t1, const uint8_t* pk) {
    for (int j = 0; j < TAMOK_K; ++j) {
        poly t;
        poly_unpack(&t, pk + kParams.pk_t1 + j * kParams.poly_t1_bytes, TAMOK_SIGN_T1_BITS);
        ternary_operand_of(&t1->x[j], &t);
    }
}

// az = A z for a z already unpacked and checked. Out of line, so that the
// transform of A and the product's scratch are gone from the stack before
// the hints are decoded.
[[gnu::noinline]] void response_times_expanded_element(ring* az, const uint8_t* pk, const ring& z) {
    ring32x2 a_hat;
    expand_public_element(&a_hat, pk + kParams.pk_rho);
    ring_mul_hat32x2(az, &a_hat, &z);
}

// Verification from the key bytes once z is unpacked and within bound.
int32_t verify_pk_z_mu(const uint8_t* pk, const uint8_t* sn, const ring& z, const uint8_t* mu) {
    ring az;
    response_times_expanded_element(&az, pk, z);
    return finish_verify(sn, az, pk, mu);
}

}  // namespace

namespace detail {

void prepare_verifying_key(verifying_key& key, const uint8_t* pk) {
    expand_public_element(&key.a_hat, pk + kParams.pk_rho);
    prepare_t1(&key.t1, pk);
    uint8_t tr[TAMOK_SIGN_DIGEST_LEN];
    public_key_digest(tr, pk);
    tr_state_of(key.tr_state, tr);
}

int32_t verify_mu(const verifying_key& key, const uint8_t* sn, const uint8_t* mu) {
    ring w;
    if (!prepared_commitment(&w, key.a_hat, key.t1, sn)) return -1;
    return hash_prepared(w, key.t1, sn, mu);
}

int32_t verify_pk_mu(const uint8_t* pk, const uint8_t* sn, const uint8_t* mu) {
    ring z;
    if (!unpack_response(&z, sn)) return -1;
    return verify_pk_z_mu(pk, sn, z, mu);
}

}  // namespace detail

int32_t sig_verify(const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn, uint64_t sn_len_bytes,
                   const uint8_t* m, uint64_t m_len_bytes) {
    if (pk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_PK_LEN)) return -1;
    if (sn_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SIG_LEN)) return -1;
    if (m_len_bytes > kMaxMessageBytes) return -1;
    // The response bound is checked before the message is hashed, as the
    // cheapest rejection of a malformed signature; z is unpacked once, here.
    ring z;
    if (!unpack_response(&z, sn)) return -1;

    uint8_t tr[TAMOK_SIGN_DIGEST_LEN], mu[TAMOK_SIGN_DIGEST_LEN];
    public_key_digest(tr, pk);
    message_representative(mu, tr, m, m_len_bytes);
    return verify_pk_z_mu(pk, sn, z, mu);
}

}  // namespace tamok::TAMOK_SCHEME_NS
