// SPDX-License-Identifier: Apache-2.0 OR MIT
// sig_sign with fuzzed secret keys and messages.
//
// Input: set | mode | rest.
// mode bit 0 clear: rest = secret key (sk_len bytes, zero-padded) | message.
//   The key is arbitrary, so the signature need not verify, but signing must
//   return 0 or -1 after at most max_attempts attempts (the counting build's
//   round counter), write exactly sig_len bytes on 0 and nothing on -1, and
//   stay in bounds. Mode bit 1 shifts the key length by the signed byte
//   rest[0] first (sig_sign must refuse without an attempt). The generator is
//   seeded from a fixed string, so every run of an input is the same.
// mode bit 0 set: rest = generator seed (up to 64 bytes, its length from
//   rest[0]) | message. A key pair from that seed must sign the message
//   (unless signing gives up) so that it verifies, and a flipped signature
//   or message bit must not. Key and signature must equal what
//   sig_keygen_from_seed and sig_sign_with_rnd make from the same 64
//   generator bytes.
#include <cstring>

#include "tamok/sign.h"
#include "tests/fuzz/known.h"

using namespace tamok::fuzz;

namespace {

void seed_generator(const uint8_t* seed, std::size_t n) {
    if (init_random_number(&drng_algorithm, seed, n) != 0) fail("seeding the generator");
}

// sig_sign through the counting build, with every promise about its result.
int32_t checked_sign(const Set& set, const Bytes& sk, const Bytes& msg, Bytes& sig) {
    constexpr uint8_t kUntouched = 0x5A;
    sig.assign(set.sig_len, kUntouched);
    uint64_t sig_len = 12345;
    const int32_t before = set.rounds();
    const int32_t rc = set.sign_counting(sk.data(), sk.size(), msg.data(), msg.size(), sig.data(), &sig_len);
    const int32_t rounds = set.rounds() - before;
    if (rc == 0) {
        if (sig_len != set.sig_len) fail("sig_sign reported a wrong signature length");
        if (rounds < 1 || rounds > set.max_attempts) fail("sig_sign made more attempts than it may");
    } else if (rc == -1) {
        if (sig_len != 12345) fail("sig_sign wrote the length on failure");
        for (uint8_t b : sig) {
            if (b != kUntouched) fail("sig_sign wrote the signature buffer on failure");
        }
        const int expected = sk.size() == set.sk_len ? set.max_attempts : 0;
        if (rounds != expected) fail("sig_sign gave up after the wrong number of attempts");
    } else {
        fail("sig_sign returned neither 0 nor -1");
    }
    return rc;
}

const uint8_t kFixedSeed[] = {'f', 'u', 'z', 'z', '-', 's', 'i', 'g', 'n'};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < 3; ++i) (void)known(set_at(i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const Set& set = set_for(data[0]);
    const uint8_t mode = data[1];
    data += 2;
    size -= 2;
    Bytes sig;

    if ((mode & 1) == 0) {
        std::size_t sk_len = set.sk_len;
        if (mode & 2) sk_len = static_cast<std::size_t>(static_cast<long>(sk_len) + static_cast<int8_t>(data[0]));
        const Bytes sk = exact(data, size, sk_len);
        const std::size_t used = size < sk_len ? size : sk_len;
        const Bytes msg(data + used, data + size);
        seed_generator(kFixedSeed, sizeof kFixedSeed);
        const int32_t rc = checked_sign(set, sk, msg, sig);
        if (sk_len != set.sk_len && rc != -1) fail("sig_sign accepted a key of the wrong length");
        // A key that happens to be a known one signs verifiably under its public key.
        for (const Triple& t : known(set)) {
            if (rc == 0 && sk == t.sk &&
                tamok_scheme_verify(set.scheme, t.pk.data(), t.pk.size(), sig.data(), sig.size(), msg.data(),
                                    msg.size()) != 0)
                fail("a signature made with a known secret key does not verify");
        }
        return 0;
    }

    const std::size_t seed_len = data[0] % 65 < size - 1 ? data[0] % 65 : size - 1;
    seed_generator(data + 1, seed_len);
    const Bytes msg(data + 1 + seed_len, data + size);
    Bytes pk(set.pk_len), sk(set.sk_len);
    uint64_t pk_len = 0, sk_len = 0;
    // sig_keygen and sig_sign are sig_keygen_from_seed and sig_sign_with_rnd
    // on the next 64 generator bytes, which a copy of the state predicts.
    drng_state ahead = drng_algorithm;
    uint8_t seed[64];
    get_random_number(&ahead, seed, 8 * sizeof seed);
    if (tamok_scheme_keygen(set.scheme, pk.data(), &pk_len, sk.data(), &sk_len) != 0) fail("sig_keygen failed");
    if (pk_len != set.pk_len || sk_len != set.sk_len) fail("sig_keygen reported wrong lengths");
    Bytes pk2(set.pk_len), sk2(set.sk_len);
    if (tamok_scheme_keygen_from_seed(set.scheme, seed, sizeof seed, pk2.data(), &pk_len, sk2.data(), &sk_len) != 0 ||
        pk2 != pk || sk2 != sk)
        fail("sig_keygen_from_seed differs from sig_keygen on the same generator bytes");
    ahead = drng_algorithm;
    uint8_t rnd[64];
    get_random_number(&ahead, rnd, 8 * sizeof rnd);
    const int32_t rc = checked_sign(set, sk, msg, sig);
    Bytes sig2(set.sig_len);
    uint64_t sig2_len = 0;
    if (tamok_scheme_sign_with_rnd(set.scheme, sk.data(), sk.size(), msg.data(), msg.size(), rnd, sizeof rnd,
                                   sig2.data(), &sig2_len) != rc ||
        (rc == 0 && sig2 != sig))
        fail("sig_sign_with_rnd differs from sig_sign on the same generator bytes");
    if (rc != 0) return 0;
    if (tamok_scheme_verify(set.scheme, pk.data(), pk.size(), sig.data(), sig.size(), msg.data(), msg.size()) != 0)
        fail("a signature from a valid key does not verify");
    const std::size_t bit = (seed_len == 0 ? 0 : data[1]) * 131u % (8 * set.sig_len);
    sig[bit / 8] = static_cast<uint8_t>(sig[bit / 8] ^ (1u << (bit % 8)));
    if (tamok_scheme_verify(set.scheme, pk.data(), pk.size(), sig.data(), sig.size(), msg.data(), msg.size()) == 0)
        fail("accepted forgery: a signature with a flipped bit verifies");
    sig[bit / 8] = static_cast<uint8_t>(sig[bit / 8] ^ (1u << (bit % 8)));
    if (!msg.empty()) {
        Bytes other = msg;
        other[msg.size() / 2] ^= 0x10;
        if (tamok_scheme_verify(set.scheme, pk.data(), pk.size(), sig.data(), sig.size(), other.data(),
                                other.size()) == 0)
            fail("accepted forgery: the signature verifies a changed message");
    }
    return 0;
}
