// SPDX-License-Identifier: Apache-2.0 OR MIT
// The three parameter sets side by side in one program: keys and signatures
// of one set mean nothing in another, and a pinned transcript of every set.
// Field and byte offsets come from the signed layout constants.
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

#include "params/params.h"
#include "tamok/sign.hpp"

namespace {

struct set_api {
    const char* name;
    const tamok::params::set& params;
    decltype(&tamok::set_a::sig_keygen) keygen;
    decltype(&tamok::set_a::sig_sign) sign;
    decltype(&tamok::set_a::sig_verify) verify;
};

const set_api kSets[] = {
    {"A", tamok::params::set_a, tamok::set_a::sig_keygen, tamok::set_a::sig_sign, tamok::set_a::sig_verify},
    {"B", tamok::params::set_b, tamok::set_b::sig_keygen, tamok::set_b::sig_sign, tamok::set_b::sig_verify},
    {"C", tamok::params::set_c, tamok::set_c::sig_keygen, tamok::set_c::sig_sign, tamok::set_c::sig_verify},
};

struct signed_message {
    std::vector<uint8_t> pk, sk, sn, m;
};

signed_message make(const set_api& s, std::vector<uint8_t> m) {
    signed_message r{std::vector<uint8_t>(s.params.pk_len), std::vector<uint8_t>(s.params.sk_len),
                     std::vector<uint8_t>(s.params.sig_len), std::move(m)};
    uint64_t pk_len, sk_len, sn_len;
    s.keygen(r.pk.data(), &pk_len, r.sk.data(), &sk_len);
    EXPECT_EQ(s.sign(r.sk.data(), sk_len, r.m.data(), r.m.size(), r.sn.data(), &sn_len), 0);
    return r;
}

void seed(uint8_t tag) {
    uint8_t material[32];
    for (int i = 0; i < 32; ++i) material[i] = static_cast<uint8_t>(tag + 7 * i);
    ASSERT_EQ(init_random_number(&drng_algorithm, material, sizeof material), 0);
}

TEST(AllSets, KeysAndSignaturesOfAnotherSetAreRefused) {
    seed(1);
    std::vector<signed_message> made;
    for (const auto& s : kSets) made.push_back(make(s, {1, 2, 3}));
    for (size_t v = 0; v < 3; ++v) {
        for (size_t o = 0; o < 3; ++o) {
            const auto& mine = made[v];
            const auto& other = made[o];
            EXPECT_EQ(kSets[v].verify(mine.pk.data(), mine.pk.size(), mine.sn.data(), mine.sn.size(),
                                      mine.m.data(), mine.m.size()), 0);
            if (o == v) continue;
            EXPECT_EQ(kSets[v].verify(other.pk.data(), other.pk.size(), mine.sn.data(), mine.sn.size(),
                                      mine.m.data(), mine.m.size()), -1);
            EXPECT_EQ(kSets[v].verify(mine.pk.data(), mine.pk.size(), other.sn.data(), other.sn.size(),
                                      mine.m.data(), mine.m.size()), -1);
            uint64_t sn_len = 0;
            std::vector<uint8_t> sn(kSets[v].params.sig_len);
            EXPECT_EQ(kSets[v].sign(other.sk.data(), other.sk.size(), mine.m.data(), mine.m.size(), sn.data(),
                                    &sn_len), -1);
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
    for (size_t i = 0; i < 3; ++i) {
        const auto& s = kSets[i];
        seed(42);
        std::vector<uint8_t> transcript;
        for (const size_t len : {0, 1, 33, 256, 1000}) {
            std::vector<uint8_t> m(len);
            for (size_t k = 0; k < len; ++k) m[k] = static_cast<uint8_t>(k * 13 + len);
            const signed_message r = make(s, m);
            ASSERT_EQ(s.verify(r.pk.data(), r.pk.size(), r.sn.data(), r.sn.size(), r.m.data(), r.m.size()), 0);
            for (const auto* part : {&r.pk, &r.sk, &r.sn}) transcript.insert(transcript.end(), part->begin(), part->end());
        }
        EXPECT_EQ(sha256_hex(transcript), kPinned[i]) << "set " << s.name;
    }
}

}  // namespace
