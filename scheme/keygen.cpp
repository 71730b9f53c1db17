// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key generation: a public seed rho and t1 = high part of round(A * s); the
// secret key keeps rho, sign_seed, tr, s, the rounding error e and t0.
#include <cstring>

#include "arith/ring_mul.h"
#include "encode/ring_pack.h"
#include "encode/rounding.h"
#include "encode/uniform.h"
#include "scheme/internal.h"
#include "scheme/keys.h"
#include "hash/xof.h"
#include "rng/global_drng.h"
#include "platform/ct.h"
#include "platform/secure_clear.h"

namespace tamok::TAMOK_SCHEME_NS {

namespace {

// From rho and s, as key generation forms them: pk = rho || t1, and the
// packed e and t0 at e_t0 (the secret key's bytes from its e on), where b =
// round(A * s) to LOG_P bits, e = A * s - 2^shift * b and b = t1 2^D + t0.
void derive_from_secret(const uint8_t* rho, const ring* s, uint8_t* pk, uint8_t* e_t0) {
    using namespace detail;
    constexpr int kT0Offset = kParams.sk_t0 - kParams.sk_e;

    ring as;
    {
        ring32x2 a_hat;  // public
        expand_public_element(&a_hat, rho);
        ring_mul_hat32x2(&as, &a_hat, s);
    }
    ring_round_split_and_pack(e_t0, e_t0 + kT0Offset, pk + kParams.pk_t1, &as);
    std::memcpy(pk + kParams.pk_rho, rho, TAMOK_SIGN_SEED_LEN);

    secure_clear(as);  // secret: b, so t0, follows from it
}

// The key pair of 64 seed bytes. entropy = seed || K, so that one seed
// expands to unrelated keys in the three sets.
void keygen_from_seed(const uint8_t* seed, uint8_t* pk, uint8_t* sk) {
    using namespace detail;
    constexpr int kSeed = TAMOK_SIGN_SEED_LEN;

    uint8_t entropy[kSeed + 1];
    std::memcpy(entropy, seed, kSeed);
    entropy[kSeed] = static_cast<uint8_t>(TAMOK_K);

    // X = rho (64) || secret seed (128) || sign_seed (64).
    constexpr int kSecretSeedLen = 128;
    uint8_t x[kSeed + kSecretSeedLen + kSeed];
    static_assert(sizeof x == 256);
    pseudoXOF(8 * sizeof x, entropy, 8 * sizeof entropy, x);
    secure_clear_stack();
    const uint8_t* rho = x;
    const uint8_t* secret_seed = x + kSeed;
    const uint8_t* sign_seed = x + kSeed + kSecretSeedLen;

    ring s;
    ring_uniform_secret(&s, sk + kParams.sk_s, TAMOK_SIGN_ETA_BITS, secret_seed, kSecretSeedLen);  // and packed
    derive_from_secret(rho, &s, pk, sk + kParams.sk_e);

    std::memcpy(sk + kParams.sk_rho, rho, kSeed);
    // tr is the digest of the finished public key.
    public_key_digest(sk + kParams.sk_tr, pk);
    std::memcpy(sk + kParams.sk_sign_seed, sign_seed, kSeed);

    secure_clear(entropy);
    secure_clear(x);
    secure_clear(s);
}

}  // namespace

int32_t sig_keygen_from_seed(const uint8_t* seed, uint64_t seed_len_bytes, uint8_t* pk, uint64_t* pk_len_bytes,
                             uint8_t* sk, uint64_t* sk_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    if (seed_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SEED_LEN)) return -1;
    keygen_from_seed(seed, pk, sk);
    *sk_len_bytes = TAMOK_SIGN_SK_LEN;
    *pk_len_bytes = TAMOK_SIGN_PK_LEN;
    return 0;
}

int32_t sig_public_key_from_secret(const uint8_t* sk, uint64_t sk_len_bytes, uint8_t* pk, uint64_t* pk_len_bytes) {
    using namespace detail;
    const vector_registers_cleared_on_return clear_registers;
    if (sk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SK_LEN)) return -1;
    constexpr int kETLen = TAMOK_SIGN_SK_LEN - kParams.sk_e;
    static_assert(kParams.sk_e + kETLen == TAMOK_SIGN_SK_LEN);

    uint8_t pk_new[TAMOK_SIGN_PK_LEN];
    uint8_t e_t0[kETLen];  // secret
    ring s;
    ring_unpack(&s, sk + kParams.sk_s, TAMOK_SIGN_ETA_BITS);
    derive_from_secret(sk + kParams.sk_rho, &s, pk_new, e_t0);
    secure_clear(s);

    // Genuine: the public key's digest is the key's tr, and e and t0 are
    // those of its s (compared without a branch on their bytes).
    ct_declassify(pk_new, sizeof pk_new);  // the public key is public
    uint8_t tr[TAMOK_SIGN_DIGEST_LEN];
    public_key_digest(tr, pk_new);
    uint8_t diff = 0;
    for (int i = 0; i < kETLen; ++i) diff = static_cast<uint8_t>(diff | (e_t0[i] ^ sk[kParams.sk_e + i]));
    secure_clear(e_t0);
    const bool same_tr = std::memcmp(tr, sk + kParams.sk_tr, sizeof tr) == 0;
    if (!same_tr || ct_public(diff) != 0) return -1;

    std::memcpy(pk, pk_new, sizeof pk_new);
    *pk_len_bytes = TAMOK_SIGN_PK_LEN;
    return 0;
}

int32_t sig_keygen(uint8_t* pk, uint64_t* pk_len_bytes, uint8_t* sk, uint64_t* sk_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    uint8_t seed[TAMOK_SIGN_SEED_LEN];
    if (draw_global_random(seed, 8 * sizeof seed) != 0) return -1;
    const int32_t rc = sig_keygen_from_seed(seed, sizeof seed, pk, pk_len_bytes, sk, sk_len_bytes);
    secure_clear(seed);
    return rc;
}

}  // namespace tamok::TAMOK_SCHEME_NS
