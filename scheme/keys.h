// SPDX-License-Identifier: Apache-2.0 OR MIT
// Keys in working form, shared by the one-shot entries, the prepared keys and
// the streams of one set (and build: plain or counting).
#pragma once

#include <cstdint>
#include <type_traits>

#include "scheme/internal.h"
#include "hash/xof_stream.h"

namespace tamok::TAMOK_SCHEME_NS {

// A secret key parsed and transformed: everything signing needs that does
// not depend on the message or the randomness. Holds secrets (s, e, t0,
// the state after sign_seed); wiped by its owner.
struct signing_key {
    ring32x2 a_hat;                        // A as ring_hat32x2 leaves it (public)
    // s + 2^kSeShift * e (secret) in the form a key keeps the operands of
    // the products with c (internal.h: the rows' operand form, or the
    // transform): one product with c gives both c * s and c * e.
    detail::kept_operand_ring<detail::kSeProductBound> se;
    const uint8_t* t0;                     // packed, in the key bytes
    // t0 in that form where the key keeps it (a prepared key, on the heap),
    // or null: then each attempt that reaches the c * t0 check forms it
    // poly by poly, which keeps it off the stack of a one-shot signature.
    const detail::kept_operand_ring<detail::kT0ProductBound>* t0_operand;
    xof_stream sign_seed_state;            // XOF state after sign_seed (secret)
    xof_stream tr_state;                   // XOF state after tr = XOF(pk) (public)
};

// t1 as a prepared public key keeps it: unpacked (centred), in the operand
// form of the row sums (16-bit words: internal.h), where the products with
// c are row sums, so that
// c * t1 is formed by rows and subtracted from A z; otherwise under both
// primes, so that -2^(D + shift) c t1 joins the ring product A z as one more
// summand (internal.h).
using prepared_t1 = std::conditional_t<detail::kChallengeRows, detail::kept_operand_ring<detail::kT1ProductBound>, ring32x2>;

// A public key parsed and transformed for verification.
struct verifying_key {
    ring32x2 a_hat;                        // A as ring_hat32x2 leaves it
    prepared_t1 t1;                        // t1 (centred), see prepared_t1
    xof_stream tr_state;                   // XOF state after tr = XOF(pk)
};

// The opaque prepared keys of the interface. Both live on the heap; the
// secret one is wiped when freed.
struct sig_prepared_pk {
    verifying_key key;
};
struct sig_prepared_sk {
    signing_key key;  // key.t0 points into sk, key.t0_operand to t0_operand
    detail::kept_operand_ring<detail::kT0ProductBound> t0_operand;
    uint8_t sk[TAMOK_SIGN_SK_LEN];
};

namespace detail {

// A, expanded from the 64-byte seed rho, under both primes (ring_hat32x2).
void expand_public_element(ring32x2* a_hat, const uint8_t* rho);
// key from the TAMOK_SIGN_SK_LEN bytes sk, which must outlive it (key.t0
// points into them); key.t0_operand is null.
void prepare_signing_key(signing_key& key, const uint8_t* sk);
// key from the TAMOK_SIGN_PK_LEN bytes pk.
void prepare_verifying_key(verifying_key& key, const uint8_t* pk);

// mu = XOF(tr || m), 128 bytes; from tr, or from the state after tr.
void message_representative(uint8_t* mu, const uint8_t* tr, const uint8_t* m, uint64_t m_len_bytes);
void message_representative(uint8_t* mu, const xof_stream& tr_state, const uint8_t* m, uint64_t m_len_bytes);
// The XOF state after tr.
void tr_state_of(xof_stream& st, const uint8_t* tr);

// Signs the message representative mu with 64 bytes rnd: 0 and the signature
// written, or -1 and nothing written when every distinct attempt was rejected.
int32_t sign_mu(const signing_key& key, const uint8_t* mu, const uint8_t* rnd, uint8_t* sn,
                uint64_t* sn_len_bytes);

// 0 if the TAMOK_SIGN_SIG_LEN bytes sn are a valid signature of the message
// whose representative is mu under key, -1 otherwise.
int32_t verify_mu(const verifying_key& key, const uint8_t* sn, const uint8_t* mu);
// The same from the TAMOK_SIGN_PK_LEN bytes pk, without a prepared key.
int32_t verify_pk_mu(const uint8_t* pk, const uint8_t* sn, const uint8_t* mu);
// tr = XOF(pk), 64 bytes.
void public_key_digest(uint8_t* tr, const uint8_t* pk);

}  // namespace detail
}  // namespace tamok::TAMOK_SCHEME_NS
