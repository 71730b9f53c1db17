// SPDX-License-Identifier: Apache-2.0 OR MIT
// Prepared keys: a key parsed, expanded and transformed once, for any number
// of signatures or verifications. Immutable after preparation, so threads may
// share one.
#include <cstring>
#include <new>

#include "encode/ring_pack.h"
#include "scheme/keys.h"
#include "platform/secure_clear.h"

namespace tamok::TAMOK_SCHEME_NS {

using namespace detail;

// Splits signing and verification into a costly step done once per key and a short one per
// message. Preparing checks the key's length, fills a heap object and hands it to the caller, who
// must return it to the matching free function. Later calls check their lengths, hash the message
// into mu from the stored state after tr, and leave the rest to sign_mu or verify_mu.
sig_prepared_pk* sig_prepare_pk(const uint8_t* pk, uint64_t pk_len_bytes) {
    if (pk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_PK_LEN)) return nullptr;
    auto* ppk = new (std::nothrow) sig_prepared_pk;
    if (ppk == nullptr) return nullptr;
    prepare_verifying_key(ppk->key, pk);
    return ppk;
}

int32_t sig_verify_prepared(const sig_prepared_pk* ppk, const uint8_t* sn, uint64_t sn_len_bytes,
                            const uint8_t* m, uint64_t m_len_bytes) {
    if (ppk == nullptr) return -1;
    if (sn_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SIG_LEN)) return -1;
    if (m_len_bytes > kMaxMessageBytes) return -1;
    uint8_t mu[TAMOK_SIGN_DIGEST_LEN];
    message_representative(mu, ppk->key.tr_state, m, m_len_bytes);
    return verify_mu(ppk->key, sn, mu);
}

void sig_free_prepared_pk(sig_prepared_pk* ppk) { delete ppk; }

sig_prepared_sk* sig_prepare_sk(const uint8_t* sk, uint64_t sk_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    if (sk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SK_LEN)) return nullptr;
    auto* psk = new (std::nothrow) sig_prepared_sk;
    if (psk == nullptr) return nullptr;
    // Copied first because prepare_signing_key leaves key.t0 pointing into the bytes it is given;
    // the caller's buffer need not outlive this call.
    std::memcpy(psk->sk, sk, sizeof psk->sk);
    prepare_signing_key(psk->key, psk->sk);
    // t0 in operand form once, so that no attempt forms it again.
    poly t0;
    for (int j = 0; j < TAMOK_K; ++j) {
        poly_unpack(&t0, psk->sk + kParams.sk_t0 + j * kParams.poly_t0_bytes, TAMOK_SIGN_D);
        to_kept_operand(&psk->t0_operand.x[j], &t0);
    }
    secure_clear(t0);
    // Must follow prepare_signing_key, which sets this pointer to null.
    psk->key.t0_operand = &psk->t0_operand;
    return psk;
}

// The caller supplies rnd, so the global generator is not used, and the same key, message and rnd
// give the same signature.
int32_t sig_sign_prepared(const sig_prepared_sk* psk, const uint8_t* m, uint64_t m_len_bytes,
                          const uint8_t* rnd, uint64_t rnd_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    if (psk == nullptr) return -1;
    if (m_len_bytes > kMaxMessageBytes) return -1;
    if (rnd_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SEED_LEN)) return -1;
    uint8_t mu[TAMOK_SIGN_DIGEST_LEN];
    message_representative(mu, psk->key.tr_state, m, m_len_bytes);
    const int32_t rc = sign_mu(psk->key, mu, rnd, sn, sn_len_bytes);
    secure_clear(mu);
    return rc;
}

void sig_free_prepared_sk(sig_prepared_sk* psk) {
    // delete accepts null, but the wipe before it dereferences psk.
    if (psk == nullptr) return;
    secure_clear(*psk);
    delete psk;
}

}  // namespace tamok::TAMOK_SCHEME_NS
