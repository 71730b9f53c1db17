// SPDX-License-Identifier: Apache-2.0 OR MIT
// The three parameter sets side by side in one program: keys and signatures
// of one set mean nothing in another, and a pinned transcript of every set,
// each set reached through its row of the run-time table (<tamok/sign_any.h>).
#pragma GCC diagnostic ignored "-Wsign-conversion"

#include <gtest/gtest.h>
// SHA-256 of the transcript: OpenSSL's, or on Windows (where the build has
// no OpenSSL) the system's own, through the same calls the library's
// randomness uses.
#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "tamok/sign_any.h"

namespace {

// The sets in their run-time table, in the order A, B, C.
std::vector<const tamok_scheme*> all_schemes() {
    std::vector<const tamok_scheme*> r;
    for (uint64_t i = 0; const tamok_scheme* s = tamok_scheme_at(i); ++i) r.push_back(s);
    return r;
}

struct signed_message {
    std::vector<uint8_t> pk, sk, sn, m;
};

signed_message make(const tamok_scheme* s, std::vector<uint8_t> m) {
    signed_message r{std::vector<uint8_t>(tamok_scheme_pk_bytes(s)), std::vector<uint8_t>(tamok_scheme_sk_bytes(s)),
                     std::vector<uint8_t>(tamok_scheme_sig_bytes(s)), std::move(m)};
    uint64_t pk_len, sk_len, sn_len;
    EXPECT_EQ(tamok_scheme_keygen(s, r.pk.data(), &pk_len, r.sk.data(), &sk_len), 0);
    EXPECT_EQ(tamok_scheme_sign(s, r.sk.data(), sk_len, r.m.data(), r.m.size(), r.sn.data(), &sn_len), 0);
    return r;
}

int32_t verify(const tamok_scheme* s, const signed_message& pk_of, const signed_message& sn_of) {
    return tamok_scheme_verify(s, pk_of.pk.data(), pk_of.pk.size(), sn_of.sn.data(), sn_of.sn.size(),
                               sn_of.m.data(), sn_of.m.size());
}

// Different tags give different seeds. With tag 42 the bytes run 42, 49, 56 and so on; the last is
// 42 + 217 = 259, which wraps to 3. A failed ASSERT leaves this helper, not the test that called
// it.
void seed(uint8_t tag) {
    uint8_t material[32];
    for (int i = 0; i < 32; ++i) material[i] = static_cast<uint8_t>(tag + 7 * i);
    ASSERT_EQ(init_random_number(&drng_algorithm, material, sizeof material), 0);
}

TEST(AllSets, KeysAndSignaturesOfAnotherSetAreRefused) {
    seed(1);
    const auto schemes = all_schemes();
    ASSERT_EQ(schemes.size(), 3u);
    std::vector<signed_message> made;
    for (const auto* s : schemes) made.push_back(make(s, {1, 2, 3}));
    for (size_t v = 0; v < 3; ++v) {
        for (size_t o = 0; o < 3; ++o) {
            const auto& mine = made[v];
            const auto& other = made[o];
            EXPECT_EQ(verify(schemes[v], mine, mine), 0);
            if (o == v) continue;
            EXPECT_EQ(verify(schemes[v], other, mine), -1);
            EXPECT_EQ(verify(schemes[v], mine, other), -1);
            uint64_t sn_len = 0;
            std::vector<uint8_t> sn(tamok_scheme_sig_bytes(schemes[v]));
            EXPECT_EQ(tamok_scheme_sign(schemes[v], other.sk.data(), other.sk.size(), mine.m.data(), mine.m.size(),
                                        sn.data(), &sn_len), -1);
        }
    }
}

std::string sha256_hex(const std::vector<uint8_t>& data) {
    unsigned char md[32];
    unsigned int len = 0;
#if defined(_WIN32)
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        if (BCRYPT_SUCCESS(BCryptHash(alg, nullptr, 0, const_cast<PUCHAR>(data.data()),
                                      static_cast<ULONG>(data.size()), md, sizeof md))) {
            len = sizeof md;
        }
        BCryptCloseAlgorithmProvider(alg, 0);
    }
#else
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
#endif
    std::string hex;
    char b[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

// Keys and signatures from a fixed generator seed, hashed. Any change that
// alters a single output byte of key generation or signing fails here; a
// deliberate format change must update the pinned values.
TEST(AllSets, TranscriptIsPinned) {
    const char* const kPinned[] = {
        "6a38e9765ed17f71fa7f939d8b6b1560f7d8a552ee1c472d616439eb41315fd3",
        "d2986229336389a16bad8367878baf2045b7d1d42e00b6ae7525c4aad92705b2",
        "2fdb1d22e3ca5ef5109bb9afc368d5b181d8b213755398d6d1c71c9b0aab1b36",
    };
    const auto schemes = all_schemes();
    ASSERT_EQ(schemes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const tamok_scheme* s = schemes[i];
        seed(42);
        std::vector<uint8_t> transcript;
        for (const size_t len : {0, 1, 33, 256, 1000}) {
            std::vector<uint8_t> m(len);
            for (size_t k = 0; k < len; ++k) m[k] = static_cast<uint8_t>(k * 13 + len);
            const signed_message r = make(s, m);
            ASSERT_EQ(verify(s, r, r), 0);
            for (const auto* part : {&r.pk, &r.sk, &r.sn}) transcript.insert(transcript.end(), part->begin(), part->end());
        }
        EXPECT_EQ(sha256_hex(transcript), kPinned[i]) << "set " << tamok_scheme_name(s);
    }
}

}  // namespace
