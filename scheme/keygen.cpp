// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key generation: a public seed rho and t1 = high part of round(A * s); the
// secret key keeps rho, sign_seed, tr, s, the rounding error e and t0.
#include <cstring>

#include "arith/ring_mul.h"
#include "arith/ring_ops.h"
#include "encode/ring_pack.h"
#include "encode/rounding.h"
#include "encode/uniform.h"
#include "scheme/internal.h"
#include "utils/auxfunc.h"
#include "utils/global_drng.h"
#include "platform/secure_clear.h"

namespace tamok::TAMOK_SCHEME_NS {

namespace {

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

    // a: A, then b = round(A * s) written over it. s_e: s, then e over it.
    ring a, s_e, as;
    ring_uniform_public_x4(&a, kPublicBits, rho, kSeed);
    ring_uniform_secret(&s_e, TAMOK_SIGN_ETA_BITS, secret_seed, kSecretSeedLen);
    {
        ring32x2 a_hat;  // public
        ring_ntt32x2(&a_hat, &a);
        ring_mul_hat32x2(&as, &a_hat, &s_e);
    }
    ring_pack(sk + kParams.sk_s, &s_e, TAMOK_SIGN_ETA_BITS);

    // b = round(A * s) to LOG_P bits; e = A * s - 2^shift * b. Only e mod
    // 2^ETA_BITS is stored, which is the true rounding error even where the
    // reduction of b modulo P made the 32-bit difference off by 2^24.
    ring_round_xtoy(&a, &as, TAMOK_SIGN_LOG_Q, TAMOK_SIGN_LOG_P);
    ring_shift_and_sub(&s_e, &as, &a, kShift);
    ring_pack(sk + kParams.sk_e, &s_e, TAMOK_SIGN_ETA_BITS);
    ring_power2round_and_pack(sk + kParams.sk_t0, pk + kParams.pk_t1, &a);

    std::memcpy(pk + kParams.pk_rho, rho, kSeed);
    std::memcpy(sk + kParams.sk_rho, rho, kSeed);
    // tr is the digest of the finished public key.
    pseudoXOF(8 * TAMOK_SIGN_DIGEST_LEN, pk, 8 * uint64_t{TAMOK_SIGN_PK_LEN}, sk + kParams.sk_tr);
    std::memcpy(sk + kParams.sk_sign_seed, sign_seed, kSeed);

    secure_clear(entropy);
    secure_clear(x);
    secure_clear(s_e);
    secure_clear(as);
    secure_clear(a);  // holds b, whose low part is t0
}

}  // namespace

int32_t sig_keygen_from_seed(const uint8_t* seed, uint64_t seed_len_bytes, uint8_t* pk, uint64_t* pk_len_bytes,
                             uint8_t* sk, uint64_t* sk_len_bytes) {
    if (seed_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SEED_LEN)) return -1;
    keygen_from_seed(seed, pk, sk);
    *sk_len_bytes = TAMOK_SIGN_SK_LEN;
    *pk_len_bytes = TAMOK_SIGN_PK_LEN;
    return 0;
}

int32_t sig_keygen(uint8_t* pk, uint64_t* pk_len_bytes, uint8_t* sk, uint64_t* sk_len_bytes) {
    uint8_t seed[TAMOK_SIGN_SEED_LEN];
    if (draw_global_random(seed, 8 * sizeof seed) != 0) return -1;
    const int32_t rc = sig_keygen_from_seed(seed, sizeof seed, pk, pk_len_bytes, sk, sk_len_bytes);
    secure_clear(seed);
    return rc;
}

}  // namespace tamok::TAMOK_SCHEME_NS
