// SPDX-License-Identifier: Apache-2.0 OR MIT
// Scheme test: a thousand key-generation, signing and verification rounds,
// then every bit of one signature and one public key and the first 256 bits
// of the message flipped in turn, each of which verification must reject. The
// run is deterministic: the generator is seeded with a fixed entropy input.
// Prints the signing statistics of the counting build and the three lengths.
// Every check is an assert; the first failure aborts with its report.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "params/set.h"
#include "platform/binary_output.h"
#include "tamok/sign.h"
#include "tamok/sign_stats.h"

#ifdef NDEBUG
#error "schemecheck checks with assert: build it without NDEBUG"
#endif

using namespace tamok;
using namespace tamok::TAMOK_SET_NS;

static const uint8_t kEntropy[32] = {
    0xc3, 0x29, 0x7e, 0x50, 0x0a, 0xb4, 0x66, 0xf1, 0x38, 0x9d, 0x12, 0xe7, 0x45, 0x8b, 0xd0, 0x2c,
    0x71, 0x06, 0xaf, 0x5e, 0x93, 0x3b, 0xc8, 0x14, 0xea, 0x47, 0x80, 0x2d, 0xb9, 0x65, 0x1f, 0xd6,
};

static constexpr int kRuns = 1000;
static constexpr uint64_t kMessageBytes = 256;
static constexpr int kMessageFlipBits = 256;

// Keys, signature and message of the run, owned by the program.
static uint8_t pk[TAMOK_SIGN_PK_LEN], sk[TAMOK_SIGN_SK_LEN], sn[TAMOK_SIGN_SIG_LEN];
static uint8_t m[kMessageBytes];
static uint64_t pk_len_bytes, sk_len_bytes, sn_len_bytes;
static const uint64_t m_len_bytes = kMessageBytes;

// Bit i is the bit of value 2^(i mod 8) in byte i / 8.
static void flip_bit(uint8_t* s, int i) { s[i / 8] = static_cast<uint8_t>(s[i / 8] ^ (1u << (i % 8))); }

static void schemecheck() {
    for (int i = 0; i < kRuns; ++i) {
        std::memset(m, 0, sizeof m);
        sig_keygen(pk, &pk_len_bytes, sk, &sk_len_bytes);
        sig_sign(sk, sk_len_bytes, m, m_len_bytes, sn, &sn_len_bytes);
        // The fresh signature must verify under the fresh key, and both
        // operations must have reported the lengths of this parameter set
        // through their out-parameters.
        assert(!sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes));

        assert(pk_len_bytes == TAMOK_SIGN_PK_LEN);
        assert(sk_len_bytes == TAMOK_SIGN_SK_LEN);
        assert(sn_len_bytes == TAMOK_SIGN_SIG_LEN);
        if (i % 1000 == 0) std::printf("Positive test %d complete\n", i);
    }
}

// Flips every bit of the signature and of the public key and the first 256
// bits of the message, one at a time: each change must be rejected, and the
// restored value accepted again. The fresh signature is not verified before
// the flips; the first restored value checks it. A progress line is printed
// at every multiple of 1000 bits.
static void schemecheck_negative() {
    std::memset(m, 0, sizeof m);
    sig_keygen(pk, &pk_len_bytes, sk, &sk_len_bytes);
    sig_sign(sk, sk_len_bytes, m, m_len_bytes, sn, &sn_len_bytes);

    // Signature bits: c_tilde, the packed response and the hint section. A
    // flipped bit changes the challenge seed, pushes a response coefficient
    // out of range, or alters or malforms the hints; each must be rejected.
    for (int i = 0; i < TAMOK_SIGN_SIG_LEN * 8; ++i) {
        if (i % 1000 == 0) std::printf("Signature bit flip: %d\n", i);
        flip_bit(sn, i);

        assert(sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes));
        flip_bit(sn, i);
        assert(!sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes));
    }

    // Public key bits: rho (a different public element) and the packed t1
    // (a different c*t1 term in the recomputed commitment).
    for (int i = 0; i < TAMOK_SIGN_PK_LEN * 8; ++i) {
        if (i % 1000 == 0) std::printf("Public key bit flip: %d\n", i);
        flip_bit(pk, i);

        assert(sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes));
        flip_bit(pk, i);
        assert(!sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes));
    }

    // Message bits: bytes 0 to 31 of the 256-byte message (the signed
    // representative mu changes with any bit).
    for (int i = 0; i < kMessageFlipBits; ++i) {
        if (i % 1000 == 0) std::printf("Message bit flip: %d\n", i);
        flip_bit(m, i);

        assert(sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes));
        flip_bit(m, i);
        assert(!sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes));
    }
    std::printf("Negative test %d complete\n", 0);
}

int main() {
    tamok::platform::binary_stdout();
    tamok::platform::line_buffered_stdout();
    init_random_number(&drng_algorithm, kEntropy, 32);
    schemecheck();
    schemecheck_negative();
    std::printf("Success!\n");
    // The counters as they stand after all 1001 signing calls; the rounds
    // figure is the total number of attempts over the 1000 positive runs.
    std::printf("max number of hints: %d\n", max_hint_weight);
    std::printf("number of rejections based on hints: %d\n", num_rejects_hint);
    std::printf("number of rejections based on w: %d\n", num_rejects_w);
    std::printf("number of rejections based on y: %d\n", num_rejects_y);
    std::printf("number of rejections based on ct0: %d\n", num_rejects_ct0);
    std::printf("number of rounds: %f\n", (float)num_rounds / 1000.0f);
    std::printf("sk len: %d\n", TAMOK_SIGN_SK_LEN);
    std::printf("pk len: %d\n", TAMOK_SIGN_PK_LEN);
    std::printf("sn len: %d\n", TAMOK_SIGN_SIG_LEN);
    return 0;
}
