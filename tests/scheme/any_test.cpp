// SPDX-License-Identifier: Apache-2.0 OR MIT
// The run-time choice of set (<tamok/sign_any.h>) against each set's own
// prefixed entries: every name maps to its own set, and every entry gives the
// bytes and the results of the set's entry, refusals included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tamok/sign_a.h"
#include "tamok/sign_any.h"
#include "tamok/sign_b.h"
#include "tamok/sign_c.h"

namespace {

// Checks that the interface taking a scheme pointer at run time agrees with the functions of each
// set called directly. Each row of kSets holds a set's names, sizes and own functions, the
// reference for what the tamok_scheme calls return. The tests look up a scheme by name, pass it
// the same inputs as the row's functions, and compare bytes, lengths and results. Seeds and
// randomness are explicit arguments here, so both sides can be given equal ones and no generator
// is involved.
struct own_set {
    const char* upper;
    const char* lower;
    uint64_t pk, sk, sig;
    // The pointer types come from set A, so a row for B or C compiles just when its functions have
    // the same signature.
    decltype(&tamok_a_keygen_from_seed) keygen_from_seed;
    decltype(&tamok_a_sign_with_rnd) sign_with_rnd;
    decltype(&tamok_a_verify) verify;
};

const own_set kSets[] = {
    {"A", "a", TAMOK_A_PK_BYTES, TAMOK_A_SK_BYTES, TAMOK_A_SIG_BYTES, tamok_a_keygen_from_seed, tamok_a_sign_with_rnd,
     tamok_a_verify},
    {"B", "b", TAMOK_B_PK_BYTES, TAMOK_B_SK_BYTES, TAMOK_B_SIG_BYTES, tamok_b_keygen_from_seed, tamok_b_sign_with_rnd,
     tamok_b_verify},
    {"C", "c", TAMOK_C_PK_BYTES, TAMOK_C_SK_BYTES, TAMOK_C_SIG_BYTES, tamok_c_keygen_from_seed, tamok_c_sign_with_rnd,
     tamok_c_verify},
};

// A repeatable filler in steps of 7, reduced modulo 256: bytes(64, 1) starts 1, 8, 15, and index
// 37 holds 1 + 259 = 260, stored as 4.
std::vector<uint8_t> bytes(std::size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + 7 * i);
    return v;
}

TEST(SchemeAny, NamesFindTheirOwnSet) {
    for (const own_set& o : kSets) {
        const tamok_scheme* s = tamok_scheme_by_name(o.upper);
        ASSERT_NE(s, nullptr) << o.upper;
        // Both spellings must give the same pointer, not just an equal description, so callers may
        // compare schemes by address.
        EXPECT_EQ(tamok_scheme_by_name(o.lower), s) << o.lower;
        // The name reported is the upper-case one, whichever spelling was used for the lookup.
        EXPECT_STREQ(tamok_scheme_name(s), o.upper);
        EXPECT_EQ(tamok_scheme_pk_bytes(s), o.pk) << o.upper;
        EXPECT_EQ(tamok_scheme_sk_bytes(s), o.sk) << o.upper;
        EXPECT_EQ(tamok_scheme_sig_bytes(s), o.sig) << o.upper;
    }
    EXPECT_NE(tamok_scheme_by_name("A"), tamok_scheme_by_name("B"));
    EXPECT_NE(tamok_scheme_by_name("B"), tamok_scheme_by_name("C"));
}

TEST(SchemeAny, OtherNamesFindNothing) {
    // Near misses: a longer name, a space on either side, and "\xc1", which is 'A' (0x41) with the
    // top bit set and would pass a lookup that dropped that bit.
    for (const char* name : {"", "D", "d", "AB", "A ", " A", "1", "set_a", "\xc1"}) {
        EXPECT_EQ(tamok_scheme_by_name(name), nullptr) << '"' << name << '"';
    }
    // Null is an ordinary refusal throughout: no scheme, no name, size 0, and -1 from key
    // generation.
    EXPECT_EQ(tamok_scheme_by_name(nullptr), nullptr);
    EXPECT_EQ(tamok_scheme_name(nullptr), nullptr);
    EXPECT_EQ(tamok_scheme_pk_bytes(nullptr), 0u);
    uint64_t len = 0;
    const std::vector<uint8_t> seed = bytes(64, 1);
    std::vector<uint8_t> out(16384);
    EXPECT_EQ(tamok_scheme_keygen_from_seed(nullptr, seed.data(), 64, out.data(), &len, out.data(), &len), -1);
}

// Keys, signatures and verdicts byte for byte as the set's own entries, with
// the lengths right and wrong.
TEST(SchemeAny, EntriesEqualTheSetsOwn) {
    for (const own_set& o : kSets) {
        SCOPED_TRACE(o.upper);
        const tamok_scheme* s = tamok_scheme_by_name(o.lower);
        // The first byte is the letter's character code, 65 for "A", so each set starts from a
        // different seed.
        const std::vector<uint8_t> seed = bytes(64, static_cast<uint8_t>(o.upper[0]));
        const std::vector<uint8_t> rnd = bytes(64, 200);
        const std::vector<uint8_t> msg = bytes(100, 3);

        std::vector<uint8_t> pk(o.pk), sk(o.sk), pk2(o.pk), sk2(o.sk);
        uint64_t pk_len = 0, sk_len = 0, pk2_len = 0, sk2_len = 0;
        ASSERT_EQ(tamok_scheme_keygen_from_seed(s, seed.data(), 64, pk.data(), &pk_len, sk.data(), &sk_len), 0);
        ASSERT_EQ(o.keygen_from_seed(seed.data(), 64, pk2.data(), &pk2_len, sk2.data(), &sk2_len), 0);
        EXPECT_EQ(pk_len, o.pk);
        EXPECT_EQ(sk_len, o.sk);
        EXPECT_EQ(pk, pk2);
        EXPECT_EQ(sk, sk2);
        // One seed byte short. The steps below go on using pk, sk and their lengths, so they also
        // depend on this refused call leaving them unchanged.
        EXPECT_EQ(tamok_scheme_keygen_from_seed(s, seed.data(), 63, pk.data(), &pk_len, sk.data(), &sk_len), -1);

        // The two buffers start with different contents, so a byte that signing failed to write
        // would show up as a difference below.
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
        // 7 is a marker like the 0x5a bytes: if either refused call stored a length, the check at
        // the end would see it.
        uint64_t untouched_len = 7;
        EXPECT_EQ(tamok_scheme_sign_with_rnd(s, sk.data(), sk_len - 1, msg.data(), msg.size(), rnd.data(), 64,
                                             untouched.data(), &untouched_len),
                  -1);
        // Here the key length is right and the randomness is half as long, so this refusal comes
        // from rnd_len alone.
        EXPECT_EQ(tamok_scheme_sign_with_rnd(s, sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 32,
                                             untouched.data(), &untouched_len),
                  -1);
        EXPECT_EQ(untouched, std::vector<uint8_t>(o.sig, 0x5a));
        EXPECT_EQ(untouched_len, 7u);

        EXPECT_EQ(tamok_scheme_verify(s, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), 0);
        sn[sn.size() / 2] ^= 0x10;
        EXPECT_EQ(tamok_scheme_verify(s, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), -1);
        EXPECT_EQ(o.verify(pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), -1);
        // Flipping the same bit again restores the valid signature. The two refusals that follow
        // are then due to the shortened key and the shortened message.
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
    uint64_t pk_len, sk_len, sn_len;
    ASSERT_EQ(tamok_scheme_keygen_from_seed(a, seed.data(), 64, pk.data(), &pk_len, sk.data(), &sk_len), 0);
    ASSERT_EQ(tamok_scheme_sign_with_rnd(a, sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 64, sn.data(),
                                         &sn_len),
              0);
    EXPECT_EQ(tamok_scheme_verify(a, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), 0);
    // Key and signature belong together and were just accepted under set A. The scheme pointer is
    // the one thing that changed.
    EXPECT_EQ(tamok_scheme_verify(c, pk.data(), pk_len, sn.data(), sn_len, msg.data(), msg.size()), -1);
    // The output has the full size of a set C signature, so lack of room can't explain the
    // refusal; the key from set A is the foreign part.
    std::vector<uint8_t> big(TAMOK_C_SIG_BYTES);
    uint64_t big_len;
    EXPECT_EQ(tamok_scheme_sign_with_rnd(c, sk.data(), sk_len, msg.data(), msg.size(), rnd.data(), 64, big.data(),
                                         &big_len),
              -1);
}

}  // namespace
