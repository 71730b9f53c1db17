// SPDX-License-Identifier: Apache-2.0 OR MIT
// One set's entries of the table in sets.h; compiled once per set.
#include <numeric>

#include "encode/hint.h"
#include "tamok/sign_sets.hpp"
#include "tests/fuzz/sets.h"

namespace tamok::TAMOK_SET_NS::fuzz_glue {

namespace {

// Builds one entry of the fuzzing table, kSet, from the functions and constants of the parameter
// set this compilation selects. Functions whose signatures already match the table go in directly.
// The small wrappers cover the rest: they convert between flat coefficient arrays and ring, or
// between void* and the prepared-key types. A pointer from prepare_pk or prepare_sk goes to the
// verify or sign wrapper of the same entry, and last to the matching free function.
static_assert(sizeof(ring) == sizeof(int32_t) * TAMOK_N * TAMOK_K, "ring is k polys of N coefficients");

// h must have room for TAMOK_K * TAMOK_N values, laid out polynomial after polynomial: coefficient
// 5 of polynomial 2 lands at h[2 * TAMOK_N + 5]. The decoder's result is passed on unchanged, and
// that, not h, tells whether the input was accepted.
int32_t unpack_hint(int32_t* h, const uint8_t* in) {
    ring r;
    const int32_t rc = ring_unpack_hint(&r, in);
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) h[j * TAMOK_N + i] = r.x[j].coeffs[i];
    }
    return rc;
}

// Reads h in the layout unpack_hint writes. It has no result, so the caller must keep to the
// weight limit itself.
void pack_hint(uint8_t* out, const int32_t* h) {
    ring r;
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) r.x[j].coeffs[i] = h[j * TAMOK_N + i];
    }
    ring_pack_hint(out, &r);
}

int32_t rounds() { return counting::num_rounds; }

// The table is shared by all sets, so the key type is hidden here. The casts back are valid just
// for pointers from this same set's prepare function.
void* prepare_pk(const uint8_t* pk, uint64_t pk_len) { return sig_prepare_pk(pk, pk_len); }
int32_t verify_prepared(const void* ppk, const uint8_t* sn, uint64_t sn_len, const uint8_t* m, uint64_t m_len) {
    return sig_verify_prepared(static_cast<const sig_prepared_pk*>(ppk), sn, sn_len, m, m_len);
}
void free_prepared_pk(void* ppk) { sig_free_prepared_pk(static_cast<sig_prepared_pk*>(ppk)); }
void* prepare_sk(const uint8_t* sk, uint64_t sk_len) { return sig_prepare_sk(sk, sk_len); }
int32_t sign_prepared(const void* psk, const uint8_t* m, uint64_t m_len, const uint8_t* rnd, uint64_t rnd_len,
                      uint8_t* sn, uint64_t* sn_len) {
    return sig_sign_prepared(static_cast<const sig_prepared_sk*>(psk), m, m_len, rnd, rnd_len, sn, sn_len);
}
void free_prepared_sk(void* psk) { sig_free_prepared_sk(static_cast<sig_prepared_sk*>(psk)); }

}  // namespace

// The extern declaration in sets.h gives this const object external linkage. Designated
// initializers must follow the member order of Set, and a pointer left out would be null.
// max_attempts is the smallest count whose product with TAMOK_K is a multiple of 256: a k of 6
// would give 256 / 2 = 128.
const ::tamok::fuzz::Set kSet = {
#if defined(TAMOK_SIGN_SET_A)
    .name = 'a',
#elif defined(TAMOK_SIGN_SET_B)
    .name = 'b',
#else
    .name = 'c',
#endif
    .k = TAMOK_K,
    .omega = TAMOK_SIGN_OMEGA,
    .pk_len = TAMOK_SIGN_PK_LEN,
    .sk_len = TAMOK_SIGN_SK_LEN,
    .sig_len = TAMOK_SIGN_SIG_LEN,
    .sig_h = static_cast<std::size_t>(kParams.sig_h),
    .hint_bytes = static_cast<std::size_t>(kParams.hint_bytes),
    .max_attempts = 256 / std::gcd(TAMOK_K, 256),
    .keygen = sig_keygen,
    .sign = sig_sign,
    .verify = sig_verify,
    .sign_counting = counting::sig_sign,
    .rounds = rounds,
    .unpack_hint = unpack_hint,
    .pack_hint = pack_hint,
    .keygen_from_seed = sig_keygen_from_seed,
    .sign_with_rnd = sig_sign_with_rnd,
    .prepare_pk = prepare_pk,
    .verify_prepared = verify_prepared,
    .free_prepared_pk = free_prepared_pk,
    .prepare_sk = prepare_sk,
    .sign_prepared = sign_prepared,
    .free_prepared_sk = free_prepared_sk,
    .sign_init = sig_sign_init,
    .verify_init = sig_verify_init,
    .stream_update = sig_stream_update,
    .sign_final = sig_sign_final,
    .verify_final = sig_verify_final,
};

}  // namespace tamok::TAMOK_SET_NS::fuzz_glue
