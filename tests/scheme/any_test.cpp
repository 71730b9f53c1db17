// SPDX-License-Identifier: Apache-2.0 OR MIT
// The run-time choice of set (<tamok/sign_any.h>) against each set's own
// prefixed entries: every name maps to its own set, and every entry gives the
// bytes and the results of the set's entry, refusals included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tamok/sign_a.h"
#include "tamok/sign_any.h"
#include "tamok/sign_b.h"
#include "tamok/sign_c.h"

namespace {

// One row of expected values for a set: both spellings of its name, its three lengths and pointers
// to its own prefixed entries. The tests loop over the rows and hold each tamok_scheme_* call
// against them. The pointer types are taken from set A, so the table compiles only while the
// entries of B and C convert to the same signatures.
struct own_set {
    const char* upper;
    const char* lower;
    std::size_t pk, sk, sig;
    decltype(&tamok_a_keygen_from_seed) keygen_from_seed;
    decltype(&tamok_a_sign_with_rnd) sign_with_rnd;
    decltype(&tamok_a_verify) verify;
};

// The order matters: PreparedKeysStreamsAndPublicKeyFromSecret pairs row i with
// tamok_scheme_at(i). A further set needs its row at its own index, and the literal 3 used there
// as count and modulus has to grow with it.
const own_set kSets[] = {
    {"A", "a", TAMOK_A_PK_BYTES, TAMOK_A_SK_BYTES, TAMOK_A_SIG_BYTES, tamok_a_keygen_from_seed, tamok_a_sign_with_rnd,
     tamok_a_verify},
    {"B", "b", TAMOK_B_PK_BYTES, TAMOK_B_SK_BYTES, TAMOK_B_SIG_BYTES, tamok_b_keygen_from_seed, tamok_b_sign_with_rnd,
     tamok_b_verify},
    {"C", "c", TAMOK_C_PK_BYTES, TAMOK_C_SK_BYTES, TAMOK_C_SIG_BYTES, tamok_c_keygen_from_seed, tamok_c_sign_with_rnd,
     tamok_c_verify},
};

// Repeatable test data, counting up by 7 modulo 256. With first = 200, index 8 gives 200 + 56 =
// 256, stored as 0. As 7 is odd, no value repeats within 256 entries.
std::vector<uint8_t> bytes(std::size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + 7 * i);
    return v;
}

TEST(SchemeAny, NamesFindTheirOwnSet) {
    for (const own_set& o : kSets) {
        const tamok_scheme* s = tamok_scheme_by_name(o.upper);
        ASSERT_NE(s, nullptr) << o.upper;
        // Pointer equality, not just an equal name: both spellings must lead to one and the same
        // object.
        EXPECT_EQ(tamok_scheme_by_name(o.lower), s) << o.lower;
        EXPECT_STREQ(tamok_scheme_name(s), o.upper);
        EXPECT_EQ(tamok_scheme_pk_bytes(s), o.pk) << o.upper;
        EXPECT_EQ(tamok_scheme_sk_bytes(s), o.sk) << o.upper;
        EXPECT_EQ(tamok_scheme_sig_bytes(s), o.sig) << o.upper;
    }
    EXPECT_NE(tamok_scheme_by_name("A"), tamok_scheme_by_name("B"));
    EXPECT_NE(tamok_scheme_by_name("B"), tamok_scheme_by_name("C"));
}

TEST(SchemeAny, OtherNamesFindNothing) {
    // Only the exact single letter counts, so longer strings and added spaces must fail. The last
    // entry is the code of 'A', 0x41, with its top bit set, which a lookup that masks characters
    // would take for 'A'.
    for (const char* name : {"", "D", "d", "AB", "A ", " A", "1", "set_a", "\xc1"}) {
        EXPECT_EQ(tamok_scheme_by_name(name), nullptr) << '"' << name << '"';
    }
    // A null name or scheme is answered with a null or zero result, so the accessors may be called
    // on a failed lookup.
    EXPECT_EQ(tamok_scheme_by_name(nullptr), nullptr);
    EXPECT_EQ(tamok_scheme_name(nullptr), nullptr);
    EXPECT_EQ(tamok_scheme_pk_bytes(nullptr), 0u);
    uint64_t len = 0;
    const std::vector<uint8_t> seed = bytes(64, 1);
    std::vector<uint8_t> out(16384);
    // Seed and length are valid here, so the null scheme is the one reason to refuse. Both outputs
    // can share a buffer and a length because no key is expected.
    EXPECT_EQ(tamok_scheme_keygen_from_seed(nullptr, seed.data(), 64, out.data(), &len, out.data(), &len), -1);
}

// Keys, signatures and verdicts byte for byte as the set's own entries, with
// the lengths right and wrong.
TEST(SchemeAny, EntriesEqualTheSetsOwn) {
    for (const own_set& o : kSets) {
        SCOPED_TRACE(o.upper);
        // The lookup uses the lower-case name, so the entries are exercised through that spelling
        // as well.
        const tamok_scheme* s = tamok_scheme_by_name(o.lower);
        // The letter's character code starts the seed: 65 for A, 66 for B, 67 for C. Each set
        // therefore gets a different seed.
        const std::vector<uint8_t> seed = bytes(64, static_cast<uint8_t>(o.upper[0]));
        // Signing takes its randomness as an argument, and with fixed bytes two signatures of one
        // message can be compared byte for byte.
        const std::vector<uint8_t> rnd = bytes(64, 200);
        const std::vector<uint8_t> msg = bytes(100, 3);

        std::vector<uint8_t> pk(o.pk), sk(o.sk), pk2(o.pk), sk2(o.sk);
        uint64_t pk_len = 0, sk_len = 0, pk2_len = 0, sk2_len = 0;
        // ASSERT rather than EXPECT, because everything below uses these keys and would only add
        // misleading failures.
        ASSERT_EQ(tamok_scheme_keygen_from_seed(s, seed.data(), 64, pk.data(), &pk_len, sk.data(), &sk_len), 0);
        ASSERT_EQ(o.keygen_from_seed(seed.data(), 64, pk2.data(), &pk2_len, sk2.data(), &sk2_len), 0);
        EXPECT_EQ(pk_len, o.pk);
        EXPECT_EQ(sk_len, o.sk);
        EXPECT_EQ(pk, pk2);
        EXPECT_EQ(sk, sk2);
        // A seed one byte short is refused. The call gets the live buffers, and the signing and
        // verifying below still use pk, sk and their lengths, so the refusal has to leave them
        // usable.
        EXPECT_EQ(tamok_scheme_keygen_from_seed(s, seed.data(), 63, pk.data(), &pk_len, sk.data(), &sk_len), -1);

        // The two buffers start with different fills, 0xee and 0, so a byte that neither call
        // writes shows up as a difference in the comparison.
        std::vector<uint8_t> sn(o.sig, 0xee), sn2(o.sig);
        uint64_t sn_len = 0, sn2_len = 0;
        ASSERT_EQ(tamok_scheme_sign_with_rnd(s, sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 64, sn.data(),
                                             &sn_len),
                  0);
        ASSERT_EQ(o.sign_with_rnd(sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 64, sn2.data(), &sn2_len), 0);
        EXPECT_EQ(sn_len, o.sig);
        EXPECT_EQ(sn, sn2);
        // Refusals write nothing, as the set's own entry.
        std::vector<uint8_t> untouched(o.sig, 0x5a);
        // A marker value: if a refused call stored any other length, the check for 7 below would
        // catch it.
        uint64_t untouched_len = 7;
        // Each refusal changes one argument: first the key is a byte short with good randomness,
        // then the key is whole and the randomness has 32 bytes instead of 64.
        EXPECT_EQ(tamok_scheme_sign_with_rnd(s, sk.data(), sk_len - 1, msg.data(), msg.size(), rnd.data(), 64,
                                             untouched.data(), &untouched_len),
                  -1);
        EXPECT_EQ(tamok_scheme_sign_with_rnd(s, sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 32,
                                             untouched.data(), &untouched_len),
                  -1);
        EXPECT_EQ(untouched, std::vector<uint8_t>(o.sig, 0x5a));
        EXPECT_EQ(untouched_len, 7u);

        EXPECT_EQ(tamok_scheme_verify(s, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), 0);
        // Flips one bit in the middle of the signature. The same XOR further down restores it, so
        // the last two refusals come from the shortened key length and message alone.
        sn[sn.size() / 2] ^= 0x10;
        EXPECT_EQ(tamok_scheme_verify(s, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), -1);
        EXPECT_EQ(o.verify(pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), -1);
        sn[sn.size() / 2] ^= 0x10;
        EXPECT_EQ(tamok_scheme_verify(s, pk.data(), pk_len - 1, sn.data(), sn_len, msg.data(), msg.size()), -1);
        EXPECT_EQ(tamok_scheme_verify(s, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size() - 1), -1);
    }
}

// A signature of one set is no signature in another, even under a buffer
// long enough for it.
TEST(SchemeAny, SetsDoNotMix) {
    const tamok_scheme* a = tamok_scheme_by_name("A");
    const tamok_scheme* c = tamok_scheme_by_name("C");
    const std::vector<uint8_t> seed = bytes(64, 9), rnd = bytes(64, 4), msg = bytes(10, 1);
    std::vector<uint8_t> pk(TAMOK_A_PK_BYTES), sk(TAMOK_A_SK_BYTES), sn(TAMOK_A_SIG_BYTES);
    // Left unset because a successful call fills them in; the ASSERTs stop the test before an
    // unwritten length is read.
    uint64_t pk_len, sk_len, sn_len;
    ASSERT_EQ(tamok_scheme_keygen_from_seed(a, seed.data(), 64, pk.data(), &pk_len, sk.data(), &sk_len), 0);
    ASSERT_EQ(tamok_scheme_sign_with_rnd(a, sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 64, sn.data(),
                                         &sn_len),
              0);
    EXPECT_EQ(tamok_scheme_verify(a, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), 0);
    // Key, signature and message are the ones set A has just accepted, so only the choice of
    // scheme can turn the verdict.
    EXPECT_EQ(tamok_scheme_verify(c, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), -1);
    std::vector<uint8_t> big(TAMOK_C_SIG_BYTES);
    uint64_t big_len;
    // The buffer has room for a signature of set C, which leaves the secret key of set A as the
    // cause of the refusal. Nothing reads big_len afterwards.
    EXPECT_EQ(tamok_scheme_sign_with_rnd(c, sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 64, big.data(),
                                         &big_len),
              -1);
}

// The rest of each set's entries through its scheme: the prepared keys and
// the streams give the one-shot entries' bytes, the secret key gives its
// public key, and the index lists every set once.
TEST(SchemeAny, PreparedKeysStreamsAndPublicKeyFromSecret) {
    // Valid indexes are 0 to 2, so 3 is the first one past the end and yields null.
    EXPECT_EQ(tamok_scheme_at(3), nullptr);
    for (uint64_t i = 0; i < 3; ++i) {
        const tamok_scheme* s = tamok_scheme_at(i);
        ASSERT_NE(s, nullptr);
        const own_set& o = kSets[i];
        SCOPED_TRACE(o.upper);
        EXPECT_EQ(s, tamok_scheme_by_name(o.upper));
        EXPECT_EQ(tamok_scheme_seed_bytes(s), 64u);
        EXPECT_EQ(tamok_scheme_rnd_bytes(s), 64u);
        // The MAX constants must cover each set, so that a caller can size a buffer before knowing
        // which set is chosen. The buffer big below relies on this.
        EXPECT_LE(o.pk, TAMOK_SCHEME_MAX_PK_BYTES);
        EXPECT_LE(o.sk, TAMOK_SCHEME_MAX_SK_BYTES);
        EXPECT_LE(o.sig, TAMOK_SCHEME_MAX_SIG_BYTES);

        const std::vector<uint8_t> seed = bytes(64, static_cast<uint8_t>(40 + i)), rnd = bytes(64, 77);
        const std::vector<uint8_t> msg = bytes(300, 5);
        std::vector<uint8_t> pk(o.pk), sk(o.sk), want(o.sig);
        uint64_t pk_len = 0, sk_len = 0, want_len = 0;
        ASSERT_EQ(tamok_scheme_keygen_from_seed(s, seed.data(), 64, pk.data(), &pk_len, sk.data(), &sk_len), 0);
        // The reference signature comes from the set's own entry, not from the scheme, so the
        // prepared and streamed results below are compared with an independent call.
        ASSERT_EQ(o.sign_with_rnd(sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 64, want.data(), &want_len),
                  0);

        std::vector<uint8_t> pk2(o.pk, 0);
        uint64_t pk2_len = 0;
        ASSERT_EQ(tamok_scheme_public_key_from_secret(s, sk.data(), sk_len, pk2.data(), &pk2_len), 0);
        EXPECT_EQ(pk2, pk);
        std::vector<uint8_t> bad = sk;
        // One flipped bit in the last byte keeps the length right, so the refusal has to come from
        // the key's content. pk2 was compared above and now only serves as an output.
        bad[bad.size() - 1] ^= 1;
        EXPECT_EQ(tamok_scheme_public_key_from_secret(s, bad.data(), sk_len, pk2.data(), &pk2_len), -1);

        tamok_scheme_prepared_sk* psk = tamok_scheme_prepare_sk(s, sk.data(), sk_len);
        tamok_scheme_prepared_pk* ppk = tamok_scheme_prepare_pk(s, pk.data(), pk_len);
        ASSERT_NE(psk, nullptr);
        ASSERT_NE(ppk, nullptr);
        // One byte too few and one too many. Both return null, so there is nothing to free.
        EXPECT_EQ(tamok_scheme_prepare_sk(s, sk.data(), sk_len - 1), nullptr);
        EXPECT_EQ(tamok_scheme_prepare_pk(s, pk.data(), pk_len + 1), nullptr);
        std::vector<uint8_t> sn(o.sig);
        uint64_t sn_len = 0;
        ASSERT_EQ(tamok_scheme_sign_prepared(s, psk, msg.data(), msg.size(), rnd.data(), 64, sn.data(), &sn_len), 0);
        EXPECT_EQ(sn, want);
        EXPECT_EQ(tamok_scheme_verify_prepared(s, ppk, sn.data(), sn_len, msg.data(), msg.size()), 0);
        EXPECT_EQ(tamok_scheme_verify_prepared(s, ppk, sn.data(), sn_len, msg.data(), msg.size() - 1), -1);
        // A key prepared by one scheme is refused by every other.
        const tamok_scheme* other = tamok_scheme_at((i + 1) % 3);
        std::vector<uint8_t> big(TAMOK_SCHEME_MAX_SIG_BYTES, 0x33);
        uint64_t big_len = 9;
        // The scheme called here is the next index, wrapping from 2 to 0. The 0x33 fill and the
        // length 9 must survive, which shows that a refusal writes nothing.
        EXPECT_EQ(tamok_scheme_sign_prepared(other, psk, msg.data(), msg.size(), rnd.data(), 64, big.data(),
                                             &big_len),
                  -1);
        EXPECT_EQ(big, std::vector<uint8_t>(TAMOK_SCHEME_MAX_SIG_BYTES, 0x33));
        EXPECT_EQ(big_len, 9u);
        EXPECT_EQ(tamok_scheme_verify_prepared(other, ppk, sn.data(), sn_len, msg.data(), msg.size()), -1);
        // The caller owns prepared keys and frees each kind with its own function after the last
        // use. Null is accepted, as by free().
        tamok_scheme_free_prepared_sk(psk);
        tamok_scheme_free_prepared_pk(ppk);
        tamok_scheme_free_prepared_sk(nullptr);
        tamok_scheme_free_prepared_pk(nullptr);

        // Streams in uneven pieces give the one-shot signature and verdict;
        // another scheme cannot feed or finish them.
        sig_stream st, vt;
        ASSERT_EQ(tamok_scheme_sign_init(s, &st, sk.data(), sk_len), 0);
        ASSERT_EQ(tamok_scheme_verify_init(s, &vt, pk.data(), pk_len), 0);
        // The refused call must also leave the stream as it was: st is used further, and its final
        // signature has to equal want.
        EXPECT_EQ(tamok_scheme_stream_update(other, &st, msg.data(), 1), -1);
        // The step runs 1, 3, 7, 15, 31, 63, 127, which sums to 247. The next step is 255, and
        // std::min cuts it to the 53 bytes left of 300.
        for (std::size_t at = 0, step = 1; at < msg.size(); at += step, step = step * 2 + 1) {
            const std::size_t n = std::min(step, msg.size() - at);
            ASSERT_EQ(tamok_scheme_stream_update(s, &st, msg.data() + at, n), 0);
            ASSERT_EQ(tamok_scheme_stream_update(s, &vt, msg.data() + at, n), 0);
        }
        // sn still holds the right signature from the prepared key, so it is cleared; otherwise a
        // final call that wrote nothing would pass.
        std::fill(sn.begin(), sn.end(), 0);
        ASSERT_EQ(tamok_scheme_sign_final(s, &st, sk.data(), sk_len, rnd.data(), 64, sn.data(), &sn_len), 0);
        EXPECT_EQ(sn, want);
        EXPECT_EQ(tamok_scheme_verify_final(other, &vt, pk.data(), pk_len, sn.data(), sn_len), -1);
        // The stream is started again and fed the whole message, so the good verdict does not
        // depend on vt surviving the refused finish.
        ASSERT_EQ(tamok_scheme_verify_init(s, &vt, pk.data(), pk_len), 0);
        ASSERT_EQ(tamok_scheme_stream_update(s, &vt, msg.data(), msg.size()), 0);
        EXPECT_EQ(tamok_scheme_verify_final(s, &vt, pk.data(), pk_len, sn.data(), sn_len), 0);
    }
    EXPECT_EQ(tamok_scheme_prepare_pk(nullptr, nullptr, 0), nullptr);
    // Every pointer is null here, so the scheme must be checked before the stream or the key is
    // touched.
    EXPECT_EQ(tamok_scheme_sign_init(nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(tamok_scheme_seed_bytes(nullptr), 0u);
}

}  // namespace
