// SPDX-License-Identifier: Apache-2.0 OR MIT
// Signing: commit to the high bits of A * y, derive the challenge c from them
// and the message representative, answer z = y + c * s, and keep the attempt
// only if z, the low bits of the commitment and the carry of the missing
// c * t0 are small and the hints that repair the carry are few.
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
#include "platform/ct.h"
#include "rng/global_drng.h"
#include "platform/secure_clear.h"

namespace tamok::TAMOK_SCHEME_NS {

namespace {

using namespace detail;

enum class attempt_result {
    accepted,
    challenge_failed,  // sampling the challenge ran out of index blocks
    rejected_w,        // low bits of w + c*e too large
    rejected_y,        // response z too large
    rejected_ct0,      // carry 2^shift * c * t0 too large
    rejected_hint,     // more than OMEGA hints
};

// The per-signature values: fixed for all attempts of one signature. The
// masking streams of every attempt are XOF(rho_prime || nonce || i || k) and
// c_tilde is XOF(mu || w1): the states after rho_prime and after mu are kept,
// so that no attempt compresses those prefixes again.
struct signature_seeds {
    xof_stream rho_prime_state;                    // after rho_prime (secret)
    xof_stream mu_state;                           // after mu
    uint8_t w1[kParams.w1_bytes];                  // packed w1 of the current attempt
};

// The working values of one attempt that outlive it (the signature is
// formed from the accepted one).
struct attempt_state {
    ring z;               // y, then z = y + c*s in place
    ring h;               // w, then r0, then the hint flags in place
    uint8_t c_tilde[TAMOK_SIGN_CTILDE_LEN];
    uint32_t hint_weight;
};

// The checks of an attempt once w is formed, in order. Kept out of line with
// its own two polys, so that they share stack depth with the product's
// scratch instead of adding to it; both are wiped.
[[gnu::noinline]] attempt_result check_attempt(const signing_key& key, attempt_state& st) {
    poly tmp;
    challenge c;
    const attempt_result r = [&] {
        // c is derived from c_tilde only; a failed sampling drops the attempt.
        if (poly_sampleInBall(&tmp, st.c_tilde) != 0) return attempt_result::challenge_failed;
        challenge_of(&c, &tmp);

        // The checks below stop at the first failing poly. Which check failed,
        // and in which poly, leaks only about an attempt that is discarded.

        // r0 = w + c*e reduced centred modulo alpha, over w. |c*e| <= BETA, so a
        // bound of gamma2 - BETA keeps the high bits of w + c*e equal to w1.
        // The same product gives z = y + c*s, over y; its check is decided
        // once every row's r0 has passed.
        uint32_t z_over = 0;
        for (int j = 0; j < TAMOK_K; ++j) {
            mul_challenge(&tmp, c, key.se.x[j]);
            const split_check_flags f = poly_split_check(&st.z.x[j], &st.h.x[j], &tmp, kSeShift,
                                                         TAMOK_SIGN_LOG_GAMMA2 + 1, kParams.r0_bound, kParams.z_bound);
            if (ct_public(f.w_over != 0)) return attempt_result::rejected_w;
            z_over |= f.z_over;
        }
        if (ct_public(z_over != 0)) return attempt_result::rejected_y;

        // u = 2^shift * c * t0, the term t0 adds at modulus 2^24. With |u| < gamma2
        // the high part of r0 + u differs from that of r0 (zero) by at most one,
        // and the hint marks where. Unless the key keeps t0 in operand form,
        // it is formed here, poly by poly: few attempts get this far, and it
        // keeps K polys off the stack.
        for (int j = 0; j < TAMOK_K; ++j) {
            if (key.t0_operand != nullptr) {
                mul_challenge(&tmp, c, key.t0_operand->x[j]);
            } else {
                poly_unpack(&tmp, key.t0 + j * kParams.poly_t0_bytes, TAMOK_SIGN_D);
                to_challenge_operand(&tmp);
                mul_challenge(&tmp, c, &tmp);
            }
            const uint32_t over = poly_carry_hint(&st.h.x[j], &tmp, kShift, kParams.ct0_bound, TAMOK_SIGN_LOG_GAMMA2,
                                                  &st.hint_weight);
            if (ct_public(over != 0)) return attempt_result::rejected_ct0;
        }
        // Public: too many hints reject the attempt; an accepted one publishes its hints.
        const bool too_many_hints = st.hint_weight > static_cast<uint32_t>(TAMOK_SIGN_OMEGA);
        if (ct_public(too_many_hints)) return attempt_result::rejected_hint;
        return attempt_result::accepted;
    }();
    secure_clear(c);
    secure_clear(tmp);
    return r;
}

attempt_result sign_attempt(const signing_key& key, signature_seeds& seeds, uint8_t nonce, attempt_state& st) {
    st.hint_weight = 0;
    ring_uniform_secret_x4_after(&st.z, kMaskBits, seeds.rho_prime_state, &nonce, 1);

    // w = A * y exactly modulo 2^24; commit to its high bits.
    ring_mul_hat32x2(&st.h, &key.a_hat, &st.z);
    ring_w1(seeds.w1, &st.h);

    seeds.mu_state.squeeze_with(seeds.w1, sizeof seeds.w1, 8 * TAMOK_SIGN_CTILDE_LEN, st.c_tilde);
    // Public: c_tilde is published with an accepted attempt; a rejected one's
    // is the hash of a commitment that is thrown away.
    ct_declassify(st.c_tilde, sizeof st.c_tilde);
    return check_attempt(key, st);
}

#if TAMOK_SIGN_COUNTING
// Counters are signed 32-bit; they wrap rather than overflow.
inline void bump(int32_t& counter) {
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

// Statistics of the counting build, after an attempt has run. Every attempt
// that reaches the hint stage, accepted or not, takes part in the maximum.
inline void record(attempt_result r, uint32_t hint_weight) {
    switch (r) {
        case attempt_result::rejected_w: bump(num_rejects_w); break;
        case attempt_result::rejected_y: bump(num_rejects_y); break;
        case attempt_result::rejected_ct0: bump(num_rejects_ct0); break;
        case attempt_result::rejected_hint: bump(num_rejects_hint); break;
        case attempt_result::accepted:
        case attempt_result::challenge_failed: break;
    }
    const bool reached_hints = r == attempt_result::accepted || r == attempt_result::rejected_hint;
    if (reached_hints && static_cast<int64_t>(hint_weight) >= max_hint_weight) {
        max_hint_weight = static_cast<int32_t>(hint_weight);
    }
}
#endif

// se = s + 2^kSeShift e in the kept operand form (internal.h), from the key
// bytes; s and e are unpacked poly by poly (two polys of scratch, wiped), in
// a frame of its own.
[[gnu::noinline]] void combine_secret(kept_operand_ring<kSeProductBound>* se_ring, const uint8_t* sk) {
    poly se, e;
    for (int j = 0; j < TAMOK_K; ++j) {
        poly_unpack(&se, sk + kParams.sk_s + j * kParams.poly_eta_bytes, TAMOK_SIGN_ETA_BITS);
        poly_unpack(&e, sk + kParams.sk_e + j * kParams.poly_eta_bytes, TAMOK_SIGN_ETA_BITS);
        for (int i = 0; i < TAMOK_N; ++i) {
            se.coeffs[i] = static_cast<int32_t>(static_cast<uint32_t>(se.coeffs[i]) +
                                                (static_cast<uint32_t>(e.coeffs[i]) << kSeShift));
        }
        to_kept_operand(&se_ring->x[j], &se);
    }
    secure_clear(se);
    secure_clear(e);
}

}  // namespace

namespace detail {

void prepare_signing_key(signing_key& key, const uint8_t* sk) {
    // A in transform form under both primes; s + 2^kSeShift e in operand form.
    expand_public_element(&key.a_hat, sk + kParams.sk_rho);
    combine_secret(&key.se, sk);
    key.t0 = sk + kParams.sk_t0;
    key.t0_operand = nullptr;
    key.sign_seed_state.init();
    key.sign_seed_state.absorb(sk + kParams.sk_sign_seed, TAMOK_SIGN_SEED_LEN);
    tr_state_of(key.tr_state, sk + kParams.sk_tr);
}

int32_t sign_mu(const signing_key& key, const uint8_t* mu, const uint8_t* rnd, uint8_t* sn,
                uint64_t* sn_len_bytes) {
    signature_seeds seeds;
    attempt_state st;

    // rho_prime = XOF(sign_seed || rnd || mu), from the key's state after sign_seed.
    {
        xof_stream x = key.sign_seed_state;
        x.absorb(rnd, TAMOK_SIGN_SEED_LEN);
        x.absorb(mu, TAMOK_SIGN_DIGEST_LEN);
        uint8_t rho_prime[TAMOK_SIGN_DIGEST_LEN];
        x.squeeze(8 * TAMOK_SIGN_DIGEST_LEN, rho_prime);
        seeds.rho_prime_state.init();
        seeds.rho_prime_state.absorb(rho_prime, sizeof rho_prime);
        secure_clear(x);
        secure_clear(rho_prime);
    }
    seeds.mu_state.init();
    seeds.mu_state.absorb(mu, TAMOK_SIGN_DIGEST_LEN);
    secure_clear_stack();

    const bool accepted = run_attempts([&](uint8_t nonce) {
#if TAMOK_SIGN_COUNTING
        bump(num_rounds);
        const attempt_result r = sign_attempt(key, seeds, nonce, st);
        record(r, st.hint_weight);
#else
        const attempt_result r = sign_attempt(key, seeds, nonce, st);
#endif
        return r == attempt_result::accepted;
    });

    if (accepted) {
        std::memcpy(sn + kParams.sig_ctilde, st.c_tilde, TAMOK_SIGN_CTILDE_LEN);
        ring_pack(sn + kParams.sig_z, &st.z, kMaskBits);
        // Public: the hints of the accepted attempt are part of the signature.
        ct_declassify(&st.h, sizeof st.h);
        ring_pack_hint(sn + kParams.sig_h, &st.h);
        *sn_len_bytes = TAMOK_SIGN_SIG_LEN;
    }

    secure_clear(seeds);
    secure_clear(st);
    return accepted ? 0 : -1;
}

}  // namespace detail

int32_t sig_sign_with_rnd(const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m, uint64_t m_len_bytes,
                          const uint8_t* rnd, uint64_t rnd_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    if (sk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SK_LEN)) return -1;
    if (m_len_bytes > kMaxMessageBytes) return -1;
    if (rnd_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SEED_LEN)) return -1;

    signing_key key;
    prepare_signing_key(key, sk);
    uint8_t mu[TAMOK_SIGN_DIGEST_LEN];
    message_representative(mu, key.tr_state, m, m_len_bytes);
    const int32_t rc = sign_mu(key, mu, rnd, sn, sn_len_bytes);
    secure_clear(key);
    secure_clear(mu);
    return rc;
}

int32_t sig_sign(const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m, uint64_t m_len_bytes,
                 uint8_t* sn, uint64_t* sn_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    // Refused before anything else, so that no generator output is consumed.
    if (sk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SK_LEN)) return -1;
    if (m_len_bytes > kMaxMessageBytes) return -1;

    uint8_t rnd[TAMOK_SIGN_SEED_LEN];
    if (draw_global_random(rnd, 8 * sizeof rnd) != 0) return -1;
    const int32_t rc = sig_sign_with_rnd(sk, sk_len_bytes, m, m_len_bytes, rnd, sizeof rnd, sn, sn_len_bytes);
    secure_clear(rnd);
    return rc;
}

}  // namespace tamok::TAMOK_SCHEME_NS
