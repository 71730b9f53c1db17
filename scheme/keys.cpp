// SPDX-License-Identifier: Apache-2.0 OR MIT
// The steps key generation, signing and verification share: expanding A
// from rho, the public-key digest tr and the message representative mu.
#include "scheme/keys.h"

#include "arith/ring_mul.h"
#include "encode/uniform.h"
#include "hash/xof.h"

namespace tamok::TAMOK_SCHEME_NS::detail {

void expand_public_element(ring32x2* a_hat, const uint8_t* rho) {
    ring a;  // public
    ring_uniform_public_x4(&a, kPublicBits, rho, TAMOK_SIGN_SEED_LEN);
    ring_hat32x2(a_hat, &a);
}

void public_key_digest(uint8_t* tr, const uint8_t* pk) {
    pseudoXOF(8 * TAMOK_SIGN_DIGEST_LEN, pk, 8 * uint64_t{TAMOK_SIGN_PK_LEN}, tr);
}

void tr_state_of(xof_stream& st, const uint8_t* tr) {
    st.init();
    st.absorb(tr, TAMOK_SIGN_DIGEST_LEN);
}

void message_representative(uint8_t* mu, const uint8_t* tr, const uint8_t* m, uint64_t m_len_bytes) {
    pseudoXOF_concat(8 * TAMOK_SIGN_DIGEST_LEN, tr, TAMOK_SIGN_DIGEST_LEN, m, m_len_bytes, mu);
}

void message_representative(uint8_t* mu, const xof_stream& tr_state, const uint8_t* m, uint64_t m_len_bytes) {
    tr_state.squeeze_with(m, m_len_bytes, 8 * TAMOK_SIGN_DIGEST_LEN, mu);
}

}  // namespace tamok::TAMOK_SCHEME_NS::detail
