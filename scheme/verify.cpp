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
#include "utils/auxfunc.h"

namespace tamok::TAMOK_SCHEME_NS {

namespace {

using namespace detail;

// Equality of two byte strings of length n, without an early exit.
bool equal_bytes(const uint8_t* a, const uint8_t* b, int n) {
    uint8_t diff = 0;
    for (int i = 0; i < n; ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

}  // namespace

int32_t sig_verify(const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn, uint64_t sn_len_bytes,
                   const uint8_t* m, uint64_t m_len_bytes) {
    if (pk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_PK_LEN)) return -1;
    if (sn_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SIG_LEN)) return -1;
    if (m_len_bytes > kMaxMessageBytes) return -1;

    const uint8_t* rho = pk + kParams.pk_rho;
    const uint8_t* c_tilde = sn + kParams.sig_ctilde;

    // The cheap rejection first: the response bound, before A is expanded.
    ring z;
    ring_unpack(&z, sn + kParams.sig_z, kMaskBits);
    for (int j = 0; j < TAMOK_K; ++j) {
        if (poly_check_norm(&z.x[j], kParams.z_bound) != 0) return -1;
    }

    ring a, az;
    ring_uniform_public_x4(&a, kPublicBits, rho, TAMOK_SIGN_SEED_LEN);
    ring_mul32x2(&az, &a, &z);

    poly c_hat;
    if (poly_sampleInBall(&c_hat, c_tilde) != 0) return -1;
    ntt_p1(&c_hat);

    ring h;
    if (ring_unpack_hint(&h, sn + kParams.sig_h) != 0) return -1;

    // t1 is unpacked centred modulo 2^T1_BITS; since 2^T1_BITS * 2^(D + shift)
    // = 2^24, the representative does not change w' modulo 2^24.
    ring t1;
    ring_unpack(&t1, pk + kParams.pk_t1, TAMOK_SIGN_T1_BITS);

    // seed string = mu || packed w1'.
    uint8_t seed_string[kSeedStringLen - kMuOffset];
    for (int j = 0; j < TAMOK_K; ++j) {
        poly v, r0, r1;
        ntt_p1(&t1.x[j]);
        mul_challenge(&v, &c_hat, &t1.x[j]);
        poly_shift(&v, kParams.t1_shift);
        // w' = A z - c t1 2^(D + shift) = w + c e + 2^shift c t0 (mod 2^24).
        poly_sub(&v, &az.x[j], &v);
        poly_power2round(&r0, &r1, &v, TAMOK_SIGN_LOG_GAMMA2 + 1);
        poly_apply_hint(&r1, &r0, &h.x[j]);
        // Packing keeps r1 modulo 2^W1_BITS, which is what the signer hashed.
        poly_pack(seed_string + TAMOK_SIGN_DIGEST_LEN + j * kParams.poly_w1_bytes, &r1,
                  TAMOK_SIGN_W1_BITS);
    }

    uint8_t tr[TAMOK_SIGN_DIGEST_LEN];
    pseudoXOF(8 * TAMOK_SIGN_DIGEST_LEN, pk, 8 * uint64_t{TAMOK_SIGN_PK_LEN}, tr);
    pseudoXOF_concat(8 * TAMOK_SIGN_DIGEST_LEN, tr, sizeof tr, m, m_len_bytes, seed_string);

    uint8_t c_tilde_prime[TAMOK_SIGN_CTILDE_LEN];
    pseudoXOF(8 * TAMOK_SIGN_CTILDE_LEN, seed_string, 8 * uint64_t{sizeof seed_string}, c_tilde_prime);
    return equal_bytes(c_tilde_prime, c_tilde, TAMOK_SIGN_CTILDE_LEN) ? 0 : -1;
}

}  // namespace tamok::TAMOK_SCHEME_NS
