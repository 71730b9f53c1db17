// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key generation, signing and verification of one parameter set.
// Field and byte offsets come from the signed layout constants.
#pragma GCC diagnostic ignored "-Wsign-conversion"

#include <algorithm>
#include <functional>
#include <numeric>

#include "arith/ring_mul.h"
#include "arith/ring_testing.h"
#include "encode/hint.h"
#include "encode/ring_pack.h"
#include "encode/uniform.h"
#include "hash/xof.h"
#include "keys.h"
#include "scheme/internal.h"

namespace tamok::TAMOK_SCHEME_NS::testing {
namespace {

// Checks the scheme's byte-level interface against its own building blocks: keys and signatures
// are made through the public calls, then unpacked at the offsets in P and compared with the
// arithmetic, ranges and encodings they must obey. Fixtures build on each other, from a key pair
// and a message to a signature already known to verify, which the later tests damage in one place
// at a time. Randomness comes from a generator that the tests seed, so the order of seeding, key
// generation and signing decides the bytes produced. In these tests 0 means accepted and -1
// refused.
constexpr auto& P = kParams;

// ---- Lengths --------------------------------------------------------------

TEST(Lengths, QueriesMatchPublishedSizes) {
    struct expected { uint64_t pk, sk, sn; };
    constexpr expected kBySet[] = {{1344, 2432, 2564}, {2368, 4608, 5449}, {5184, 11776, 14713}};
    // TAMOK_K picks the row: 1 takes the first, 2 the second and any other value the third.
    const expected e = kBySet[TAMOK_K == 1 ? 0 : TAMOK_K == 2 ? 1 : 2];
    EXPECT_EQ(sig_get_pk_len_bytes(), e.pk);
    EXPECT_EQ(sig_get_sk_len_bytes(), e.sk);
    EXPECT_EQ(sig_get_sn_len_bytes(), e.sn);
}

// ---- Key generation -------------------------------------------------------

class KeygenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Seeding must come before make_keys, which draws from the generator; this gives each test
        // of the fixture the same key pair.
        seed_generator(1);
        keys = make_keys();
    }
    key_pair keys;
};

TEST_F(KeygenTest, PublicKeyAndSecretKeyShareRho) {
    // Both encodings start with the same 64 bytes, from which the matrix is expanded, so signer
    // and verifier derive the same one.
    EXPECT_TRUE(std::equal(keys.pk.begin(), keys.pk.begin() + 64, keys.sk.begin()));
}

TEST_F(KeygenTest, SecretKeyHoldsDigestOfPublicKey) {
    uint8_t tr[128];
    // pseudoXOF counts in bits, for output and input alike: 1024 bits fill the 128 bytes of tr,
    // and the key length is multiplied by 8.
    pseudoXOF(1024, keys.pk.data(), 8 * keys.pk.size(), tr);
    EXPECT_EQ(0, std::memcmp(tr, keys.sk.data() + P.sk_tr, sizeof tr));
}

// The relation signing and verification rest on:
// A s = 2^shift (t1 2^D + t0) + e (mod 2^24), with s, e, t0 in their ranges.
TEST_F(KeygenTest, KeysSatisfyTheRoundingRelation) {
    static ring a, s, e, t0, t1, as;
    // Expands the matrix from the first 64 bytes of the public key, with 24-bit coefficients to
    // match the modulus 2^24 of the relation.
    ring_uniform_public_x4(&a, 24, keys.pk.data(), 64);
    ring_unpack(&s, keys.sk.data() + P.sk_s, TAMOK_SIGN_ETA_BITS);
    ring_unpack(&e, keys.sk.data() + P.sk_e, TAMOK_SIGN_ETA_BITS);
    ring_unpack(&t0, keys.sk.data() + P.sk_t0, TAMOK_SIGN_D);
    ring_unpack(&t1, keys.pk.data() + P.pk_t1, TAMOK_SIGN_T1_BITS);
    ring_mul32x2(&as, &a, &s);
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) {
            ASSERT_GE(s.x[j].coeffs[i], -TAMOK_SIGN_ETA);
            ASSERT_LT(s.x[j].coeffs[i], TAMOK_SIGN_ETA);
            ASSERT_GE(e.x[j].coeffs[i], -TAMOK_SIGN_ETA);
            ASSERT_LT(e.x[j].coeffs[i], TAMOK_SIGN_ETA);
            ASSERT_GE(t0.x[j].coeffs[i], -(1 << (TAMOK_SIGN_D - 1)));
            ASSERT_LT(t0.x[j].coeffs[i], 1 << (TAMOK_SIGN_D - 1));
            // Unsigned arithmetic wraps modulo 2^32, which 2^24 divides, so negative t0 and e need
            // no correction. With t1 = 1 and t0 = -1 the sum is 2^TAMOK_SIGN_D - 1.
            const uint32_t b = (static_cast<uint32_t>(t1.x[j].coeffs[i]) << TAMOK_SIGN_D) +
                               static_cast<uint32_t>(t0.x[j].coeffs[i]);
            const uint32_t rhs = (b << P.shift) + static_cast<uint32_t>(e.x[j].coeffs[i]);
            // The product may come back as any representative modulo 2^24, signed or not, so both
            // sides are masked: -3 becomes 0xFFFFFD, the same as 2^24 - 3.
            ASSERT_EQ(static_cast<uint32_t>(as.x[j].coeffs[i]) & 0xFFFFFF, rhs & 0xFFFFFF)
                << "poly " << j << " coefficient " << i;
        }
    }
}

TEST(Keygen, ReproducibleFromSeedAndFreshWithoutReseeding) {
    seed_generator(2);
    const key_pair first = make_keys();
    const key_pair second = make_keys();
    // Reseeding rewinds the generator, so the third pair must equal the first; the second pair
    // continued the stream and must differ.
    seed_generator(2);
    const key_pair again = make_keys();
    EXPECT_NE(first.pk, second.pk);
    EXPECT_EQ(first.pk, again.pk);
    EXPECT_EQ(first.sk, again.sk);
}

// ---- Signing --------------------------------------------------------------

class SignTest : public ::testing::Test {
protected:
    void SetUp() override {
        seed_generator(3);
        keys = make_keys();
    }
    key_pair keys;
    std::vector<uint8_t> message{'t', 'a', 'm', 'o', 'k'};
};

TEST_F(SignTest, SignaturesVerifyAndStayInsideTheirBounds) {
    static ring z, h;
    for (int n = 0; n < 10; ++n) {
        // Lengthens the message each round, from 6 bytes up to 15, so no two signatures cover the
        // same input.
        message.push_back(static_cast<uint8_t>(n));
        const sn_bytes sn = sign(keys, message);
        ASSERT_EQ(verify(keys, sn, message), 0);
        ring_unpack(&z, sn.data() + P.sig_z, P.z_bits);
        ASSERT_EQ(ring_unpack_hint(&h, sn.data() + P.sig_h), 0);
        int weight = 0;
        for (int j = 0; j < TAMOK_K; ++j) {
            ASSERT_EQ(poly_check_norm(&z.x[j], P.z_bound), 0);
            // Hints are coefficients equal to 1. The sum runs over all K polys because OMEGA
            // bounds the whole vector and not each poly.
            weight += static_cast<int>(std::count(h.x[j].coeffs, h.x[j].coeffs + TAMOK_N, 1));
        }
        EXPECT_LE(weight, TAMOK_SIGN_OMEGA);
    }
}

TEST_F(SignTest, EmptyMessageSignsAndVerifies) {
    sn_bytes sn{};
    uint64_t sn_len = 0;
    ASSERT_EQ(sig_sign(keys.sk.data(), keys.sk.size(), nullptr, 0, sn.data(), &sn_len), 0);
    EXPECT_EQ(sig_verify(keys.pk.data(), keys.pk.size(), sn.data(), sn_len, nullptr, 0), 0);
    // One zero byte must not pass for the empty message: the length has to count even when the
    // content is zero.
    const std::vector<uint8_t> one{0};
    EXPECT_EQ(verify(keys, sn, one), -1);
}

TEST_F(SignTest, SignaturesAreRandomisedAndReproducible) {
    seed_generator(4);
    const sn_bytes first = sign(keys, message);
    const sn_bytes second = sign(keys, message);
    EXPECT_NE(first, second);
    seed_generator(4);
    // These two calls must repeat the order above, since each signature takes the next draw from
    // the generator.
    EXPECT_EQ(sign(keys, message), first);
    EXPECT_EQ(sign(keys, message), second);
}

// A refused call writes nothing and draws nothing from the generator: the
// next signature is the one that would have come anyway.
TEST_F(SignTest, WrongSecretKeyLengthIsRefusedWithoutSideEffects) {
    seed_generator(5);
    const sn_bytes expected = sign(keys, message);
    for (const uint64_t bad_len : {uint64_t{P.sk_len} - 1, uint64_t{P.sk_len} + 1, uint64_t{0}}) {
        // Rewinds the generator before the refused call. If that call consumed randomness, the
        // signature made after it would differ from expected.
        seed_generator(5);
        sn_bytes sn;
        // The fill byte and the 77 are marker values, so a write to either output before the
        // length check shows up.
        sn.fill(0xA5);
        uint64_t sn_len = 77;
        EXPECT_EQ(sig_sign(keys.sk.data(), bad_len, message.data(), message.size(), sn.data(), &sn_len), -1);
        EXPECT_TRUE(std::all_of(sn.begin(), sn.end(), [](uint8_t b) { return b == 0xA5; }));
        EXPECT_EQ(sn_len, 77u);
        EXPECT_EQ(sign(keys, message), expected);
    }
}

TEST_F(SignTest, OutputsStayWithinTheirLengths) {
    constexpr int kGuard = 64;
    // Each buffer is 64 guard bytes, the output, then 64 guard bytes. The calls get a pointer to
    // the middle, so a write just before or after the output changes a 0xC3.
    std::vector<uint8_t> pk(P.pk_len + 2 * kGuard, 0xC3), sk(P.sk_len + 2 * kGuard, 0xC3),
        sn(P.sig_len + 2 * kGuard, 0xC3);
    uint64_t pk_len, sk_len, sn_len;
    sig_keygen(pk.data() + kGuard, &pk_len, sk.data() + kGuard, &sk_len);
    ASSERT_EQ(sig_sign(sk.data() + kGuard, sk_len, message.data(), message.size(), sn.data() + kGuard, &sn_len), 0);
    for (auto* buf : {&pk, &sk, &sn}) {
        EXPECT_TRUE(std::all_of(buf->begin(), buf->begin() + kGuard, [](uint8_t b) { return b == 0xC3; }));
        EXPECT_TRUE(std::all_of(buf->end() - kGuard, buf->end(), [](uint8_t b) { return b == 0xC3; }));
    }
    // Uses the lengths the calls reported instead of the constants, so a wrong reported length
    // fails here too.
    EXPECT_EQ(sig_verify(pk.data() + kGuard, pk_len, sn.data() + kGuard, sn_len, message.data(), message.size()), 0);
}

TEST_F(SignTest, MessagesTooLongToHashAreRefused) {
    sn_bytes sn{};
    uint64_t sn_len = 0;
    // The pointer is never read: the length is refused first.
    EXPECT_EQ(sig_sign(keys.sk.data(), keys.sk.size(), message.data(), UINT64_MAX - 100, sn.data(), &sn_len), -1);
    // UINT64_MAX / 8 is 2^61 - 1 bytes, or 2^64 - 8 bits. That bit count still fits in 64 bits by
    // itself, but no longer once a single byte is added to it.
    EXPECT_EQ(sig_verify(keys.pk.data(), keys.pk.size(), sn.data(), sn.size(), message.data(), UINT64_MAX / 8), -1);
}

// The attempt loop: nonces 0, K, 2K, ... modulo 256, and a bound at the
// number of distinct nonces.
TEST(AttemptLoop, GivesUpAfterEveryNonceWasRejected) {
    std::vector<int> nonces;
    // The callback returns true to accept an attempt. Rejecting each one forces the loop to its
    // bound, where it must return false.
    EXPECT_FALSE(detail::run_attempts([&](uint8_t nonce) {
        nonces.push_back(nonce);
        return false;
    }));
    // Steps of K modulo 256 return to 0 after 256 / gcd(K, 256) attempts: 256 for K = 1, and 128
    // for K = 2, ending at nonce 254.
    ASSERT_EQ(static_cast<int>(nonces.size()), 256 / std::gcd(TAMOK_K, 256));
    for (size_t i = 0; i < nonces.size(); ++i) EXPECT_EQ(nonces[i], (static_cast<int>(i) * TAMOK_K) % 256);
    // Sorting brings equal nonces together for adjacent_find; it destroys the attempt order, so it
    // has to follow the sequence check.
    std::sort(nonces.begin(), nonces.end());
    EXPECT_EQ(std::adjacent_find(nonces.begin(), nonces.end()), nonces.end()) << "a nonce repeated";
}

TEST(AttemptLoop, StopsAtTheFirstAcceptedAttempt) {
    int calls = 0;
    EXPECT_TRUE(detail::run_attempts([&](uint8_t) { return ++calls == 7; }));
    EXPECT_EQ(calls, 7);
}

// ---- Verification ---------------------------------------------------------

class VerifyTest : public SignTest {
protected:
    void SetUp() override {
        // The base fixture must run first, as it fills the keys used on the next line. A failed
        // assertion here keeps the test body from running.
        SignTest::SetUp();
        sn = sign(keys, message);
        ASSERT_EQ(verify(keys, sn, message), 0);
    }

    // The hint section as its OMEGA + K ten-bit fields.
    std::vector<int> hint_fields() const {
        // The first OMEGA fields are hint positions, grouped by poly; the last K are running
        // totals, one per poly, of the positions used so far.
        std::vector<int> f(TAMOK_SIGN_OMEGA + TAMOK_K);
        for (size_t e = 0; e < f.size(); ++e) {
            for (int b = 0; b < 10; ++b) {
                // Fields are packed lowest bit first without gaps. Field 1 starts at bit 10, which
                // is bit 2 of byte 1: its low six bits sit there and its upper four in the low
                // bits of byte 2.
                const size_t bit = 10 * e + static_cast<size_t>(b);
                f[e] |= ((sn[P.sig_h + bit / 8] >> (bit % 8)) & 1) << b;
            }
        }
        return f;
    }
    void set_hint_fields(const std::vector<int>& f) {
        // The loop below only sets bits, so old ones must be cleared first. The hint section runs
        // to the end of the signature, so any bits after the last field become zero too.
        std::fill(sn.begin() + P.sig_h, sn.end(), 0);
        for (size_t e = 0; e < f.size(); ++e) {
            for (int b = 0; b < 10; ++b) {
                const size_t bit = 10 * e + static_cast<size_t>(b);
                sn[P.sig_h + bit / 8] = static_cast<uint8_t>(sn[P.sig_h + bit / 8] | (((f[e] >> b) & 1) << (bit % 8)));
            }
        }
    }

    // Tests may damage this freely: each one gets a fresh fixture, and so a newly made signature.
    sn_bytes sn;
};

TEST_F(VerifyTest, LengthsOffByOneAreRefused) {
    for (const int delta : {-1, 1}) {
        EXPECT_EQ(sig_verify(keys.pk.data(), static_cast<uint64_t>(P.pk_len + delta), sn.data(), sn.size(), message.data(), message.size()), -1);
        EXPECT_EQ(sig_verify(keys.pk.data(), keys.pk.size(), sn.data(), static_cast<uint64_t>(P.sig_len + delta), message.data(), message.size()), -1);
    }
}

TEST_F(VerifyTest, ChangedChallengeSeedIsRejected) {
    // Tries the first and the last byte of the seed, so a comparison that stops short at either
    // end is noticed.
    for (const size_t pos : {size_t{0}, size_t{TAMOK_SIGN_CTILDE_LEN - 1}}) {
        sn[pos] ^= 0x10;
        EXPECT_EQ(verify(keys, sn, message), -1);
        sn[pos] ^= 0x10;
    }
    // With both flips undone the signature must verify again, which ties the rejections to the
    // flipped bits.
    EXPECT_EQ(verify(keys, sn, message), 0);
}

// A response coefficient at exactly the bound, of either sign, is out of range.
TEST_F(VerifyTest, ResponseAtTheBoundIsRejected) {
    static ring z;
    ring_unpack(&z, sn.data() + P.sig_z, P.z_bits);
    for (const int32_t v : {P.z_bound, -P.z_bound}) {
        ring changed = z;
        changed.x[TAMOK_K - 1].coeffs[17] = v;
        sn_bytes bad = sn;
        ring_pack(bad.data() + P.sig_z, &changed, P.z_bits);
        EXPECT_EQ(verify(keys, bad, message), -1) << v;
    }
}

// Non-canonical encodings of the very hint vector the signer made: a decoder
// that tolerated them would accept the signature, so each must be refused.
TEST_F(VerifyTest, NonCanonicalHintEncodingsOfAValidSignatureAreRejected) {
    std::vector<int> f = hint_fields();
    int j = 0;  // a poly with two hints, so every case below applies
    // The difference of neighbouring running totals: with totals 5 and 9, poly 0 has 5 hints and
    // poly 1 has 4. It captures f by reference, so it follows each new signature read below.
    auto count = [&](int poly) { return f[TAMOK_SIGN_OMEGA + poly] - (poly ? f[TAMOK_SIGN_OMEGA + poly - 1] : 0); };
    for (int tries = 0; tries < 50; ++tries) {
        // Stops at the first poly with at least two hints, or leaves j at TAMOK_K if there is
        // none.
        for (j = 0; j < TAMOK_K && count(j) < 2; ++j) {}
        // A total below OMEGA also leaves the last position slot unused, which the first and third
        // mutations depend on.
        if (j < TAMOK_K && f.back() < TAMOK_SIGN_OMEGA) break;
        message.push_back(0);
        sn = sign(keys, message);
        f = hint_fields();
    }
    ASSERT_LT(j, TAMOK_K) << "no signature with two hints in one poly";
    ASSERT_LT(f.back(), TAMOK_SIGN_OMEGA);
    // Slot of poly j's first position, equal to the number of hints in the polys before it.
    const int first = j ? f[TAMOK_SIGN_OMEGA + j - 1] : 0;

    struct mutation {
        const char* name;
        std::function<void(std::vector<int>&)> apply;
    };
    const std::vector<mutation> cases = {
        {"nonzero unused slot", [](std::vector<int>& g) { g[TAMOK_SIGN_OMEGA - 1] = 1; }},
        {"positions out of order", [&](std::vector<int>& g) { std::swap(g[first], g[first + 1]); }},
        {"a position repeated",
         [&](std::vector<int>& g) {
             // Positions 3, 8, 20 become 3, 3, 8, 20. The insertion moves the unused last slot to
             // index OMEGA, and erasing it there puts the totals back in their places.
             g.insert(g.begin() + first, g[first]);
             g.erase(g.begin() + TAMOK_SIGN_OMEGA);  // the last slot was unused
             // The extra position raises the total of poly j and of each later poly. These stay
             // within OMEGA since the last total was below it, so the repetition is the only
             // irregularity.
             for (int t = j; t < TAMOK_K; ++t) ++g[TAMOK_SIGN_OMEGA + t];
         }},
    };
    const sn_bytes valid = sn;
    for (const auto& c : cases) {
        // Each case starts from a copy of the unmodified fields, so mutations do not add up.
        std::vector<int> g = f;
        c.apply(g);
        set_hint_fields(g);
        EXPECT_EQ(verify(keys, sn, message), -1) << c.name;
        sn = valid;
    }
    EXPECT_EQ(verify(keys, sn, message), 0);
}

TEST_F(VerifyTest, MalformedHintCountsAreRejected) {
    const std::vector<int> good = hint_fields();
    std::vector<int> f = good;
    // The last field is the total over all polys; OMEGA + 1 claims more positions than there are
    // slots.
    f.back() = TAMOK_SIGN_OMEGA + 1;
    set_hint_fields(f);
    EXPECT_EQ(verify(keys, sn, message), -1) << "count above OMEGA";
    // A decrease needs two totals; with K = 1 the index OMEGA + 1 would lie past the end of the
    // fields.
    if (TAMOK_K >= 2) {
        f = good;
        // Puts the first total one above the second, for example 10 before 9, which would give
        // poly 1 a negative count.
        f[TAMOK_SIGN_OMEGA] = f[TAMOK_SIGN_OMEGA + 1] + 1;
        set_hint_fields(f);
        EXPECT_EQ(verify(keys, sn, message), -1) << "decreasing running total";
    }
}

TEST_F(VerifyTest, AnySingleBitChangeOfMessageIsRejected) {
    for (size_t bit = 0; bit < 8 * message.size(); ++bit) {
        message[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_EQ(verify(keys, sn, message), -1) << bit;
        // Flips the bit back, so each round differs from the signed message in exactly one bit;
        // the five-byte message gives 40 rounds.
        message[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
}

}  // namespace
}  // namespace tamok::TAMOK_SCHEME_NS::testing
