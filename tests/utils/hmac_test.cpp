// SPDX-License-Identifier: Apache-2.0 OR MIT
// HMAC-SM3 against OpenSSL under the configured key; pseudohash against a
// bit-level model of its chains; the refusals and allocation failures.
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>

#include "tests/utils/malloc_hook.h"
#include "tests/utils/ref.h"
#include "hash/hmac.h"
#include "hash/xof.h"

#ifndef TAMOK_TEST_HMAC_KEY_HEX
#error "the test needs the configured HMAC key"
#endif

namespace tamok::test {
namespace {

// The hmac and pseudohash calls under test take no key argument, so the references must compute
// with the key the library was configured with, passed in by the build as hex. Both openssl_hmac
// and model_hmac read it, and through model_hmac so does model_pseudohash, so a mismatch here
// fails the comparisons even when the algorithms agree.
const Bytes kKey = hex(TAMOK_TEST_HMAC_KEY_HEX);

// Takes whole bytes only; messages that end inside a byte are checked against model_hmac instead.
Digest openssl_hmac(const Bytes& m) {
    Digest d{};
    unsigned int len = 0;
    HMAC(EVP_sm3(), kKey.data(), static_cast<int>(kKey.size()), m.data(), m.size(), d.data(), &len);
    return d;
}

// RFC 2104 on bit strings with the bit-level SM3 model.
Digest model_hmac(const Bits& m) {
    // The key is XORed as it stands, neither zero-padded nor hashed down, so this equals RFC 2104
    // only for a key of exactly one 64-byte SM3 block. The first test asserts that size.
    Bytes ipad = kKey, opad = kKey;
    for (auto& x : ipad) x ^= 0x36;
    for (auto& x : opad) x ^= 0x5C;
    Bits inner = to_bits(ipad);
    append(inner, m);
    const Digest ih = model_sm3(inner);
    Bits outer = to_bits(opad);
    append(outer, to_bits(ih.data(), 256));
    return model_sm3(outer);
}

Bits bits_of(const Digest& d) { return to_bits(d.data(), 256); }
Bits join(std::initializer_list<Bits> parts) {
    Bits r;
    for (const Bits& p : parts) append(r, p);
    return r;
}

// Builds the output as 32-byte blocks, n of them. The two-byte tag (02 00 for 512 bits) goes
// before the message in the HMAC and after it in the plain hash. Joining is done on bits because
// after a 20-bit message the tag starts in the middle of a byte.
Bytes model_pseudohash(int digest_bits, const Bits& m) {
    const auto n = static_cast<uint8_t>(digest_bits / 256);
    const Bits tag = to_bits(Bytes{n, 0x00});
    const Digest h1 = model_hmac(join({tag, m}));
    const Digest d1 = model_sm3(join({m, tag}));
    std::vector<Digest> d = {d1};
    if (n == 2) {
        d.push_back(model_sm3(join({bits_of(h1), bits_of(d1)})));
    } else {
        // Operand order matters from here on: d3 hashes d2 before h2, while d2 hashes h1 before
        // d1.
        const Digest h2 = model_hmac(bits_of(d1));
        const Digest d2 = model_sm3(join({bits_of(h1), bits_of(d1)}));
        const Digest d3 = model_sm3(join({bits_of(d2), bits_of(h2)}));
        d.push_back(d2);
        d.push_back(d3);
        if (n == 4) {
            const Digest h3 = model_hmac(bits_of(d2));
            const Digest h4 = model_hmac(bits_of(d3));
            d.push_back(model_sm3(join({bits_of(h3), bits_of(d3), bits_of(h4)})));
        }
    }
    Bytes out;
    for (const Digest& x : d) out.insert(out.end(), x.begin(), x.end());
    return out;
}

TEST(Hmac, MatchesOpenSslUnderTheConfiguredKey) {
    ASSERT_EQ(kKey.size(), 64u);
    std::mt19937_64 rng(31);
    // The inner hash begins with a full 64-byte key block, so padding depends on n mod 64: 55 + 1
    // + 8 = 64 still fits one block, 56 spills into another, and 119/120 repeat this a block
    // later.
    for (std::size_t n : std::initializer_list<std::size_t>{0, 1, 31, 32, 55, 56, 63, 64, 65, 119, 120, 200, 1000, 5000}) {
        const Bytes m = random_bytes(rng, n);
        Digest d{};
        ASSERT_EQ(hmac(m.data(), 8 * n, d.data()), 0);
        EXPECT_EQ(d, openssl_hmac(m)) << n;
    }
}

TEST(Hmac, BitLengthsMatchModel) {
    std::mt19937_64 rng(32);
    for (uint64_t bits : std::initializer_list<uint64_t>{1, 5, 447, 449, 1001}) {
        const Bytes m = random_bytes(rng, static_cast<std::size_t>((bits + 7) / 8));
        Digest d{};
        ASSERT_EQ(hmac(m.data(), bits, d.data()), 0);
        EXPECT_EQ(d, model_hmac(to_bits(m.data(), bits))) << bits;
    }
}

Bytes run_pseudohash(int digest_bits, const uint8_t* m, uint64_t bits) {
    // Eight guard bytes follow the digest, so a 512-bit request gets 72 bytes and the last eight
    // must still read 0xA5.
    Bytes out(static_cast<std::size_t>(digest_bits / 8) + 8, 0xA5);
    EXPECT_EQ(pseudohash(digest_bits, m, bits, out.data()), 0);
    for (std::size_t i = static_cast<std::size_t>(digest_bits / 8); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xA5) << "written past the end";
    out.resize(static_cast<std::size_t>(digest_bits / 8));
    return out;
}

TEST(Pseudohash, MatchesModelChains) {
    std::mt19937_64 rng(33);
    for (int digest_bits : {512, 768, 1024}) {
        // With the 16-bit tag added, 495, 496 and 497 become 511, 512 and 513 bits, one either
        // side of a block boundary.
        for (uint64_t bits : std::initializer_list<uint64_t>{0, 1, 7, 8, 100, 495, 496, 497, 512, 1500}) {
            const Bytes m = random_bytes(rng, static_cast<std::size_t>((bits + 7) / 8));
            EXPECT_EQ(run_pseudohash(digest_bits, m.data(), bits), model_pseudohash(digest_bits, to_bits(m.data(), bits)))
                << digest_bits << " " << bits;
        }
    }
}

TEST(Pseudohash, LengthsAreSeparatedAndLowBitsIgnored) {
    const uint8_t m[3] = {'a', 'b', 0xF0};
    const Bytes d512 = run_pseudohash(512, m, 20);
    const Bytes d768 = run_pseudohash(768, m, 20);
    const Bytes d1024 = run_pseudohash(1024, m, 20);
    // The tag enters the first block, so a shorter digest is not a prefix of a longer one.
    EXPECT_NE(d512, Bytes(d768.begin(), d768.begin() + 64));
    EXPECT_NE(d512, Bytes(d1024.begin(), d1024.begin() + 64));
    EXPECT_NE(Bytes(d768.begin(), d768.begin() + 32), Bytes(d1024.begin(), d1024.begin() + 32));
    // 20 bits cover two bytes and the top four bits of the third, where 0xF0 and 0xFF agree.
    const uint8_t m2[3] = {'a', 'b', 0xFF};
    EXPECT_EQ(run_pseudohash(1024, m2, 20), d1024);
}

TEST(Pseudohash, RefusesOtherDigestLengths) {
    const uint8_t m[3] = {'a', 'b', 'c'};
    // 513 / 256 truncates to 2, so a check on the quotient alone would take it for 512.
    for (int bits : {256, 2048, 0, 513, -512}) {
        Bytes out(256, 0x5A);
        testing::internal::CaptureStderr();
        EXPECT_EQ(pseudohash(bits, m, 24, out.data()), -4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Digestbitlen not in the limitation. \n");
        EXPECT_EQ(out, Bytes(256, 0x5A));
    }
}

constexpr std::string_view kAlloc = "ERROR: Memory allocation failed at utils/auxfunc.cpp, line ";
constexpr std::string_view kHmacFail = "ERROR: HMAC failed at utils/auxfunc.cpp, line ";

TEST(Hmac, AllocationFailureAndOversizeAreRefused) {
    const uint8_t m[4] = {1, 2, 3, 4};
    Digest d;
    d.fill(0x11);
    testing::internal::CaptureStderr();
    {
        MallocFailer fail(1);
        EXPECT_EQ(hmac(m, 32, d.data()), -2);
    }
    EXPECT_TRUE(is_reports(testing::internal::GetCapturedStderr(), {kAlloc}));
    // A length whose bit count would wrap: refused without allocating or reading.
    testing::internal::CaptureStderr();
    MallocFailer counter(0);
    // A 512-bit key block in front of 2^64 - 101 bits would wrap to a total of 411.
    EXPECT_EQ(hmac(m, UINT64_MAX - 100, d.data()), -2);
    // Read before the captured text is fetched, since the counter is still alive and later
    // allocations could be counted too.
    EXPECT_EQ(counter.calls(), 0u);
    EXPECT_TRUE(is_reports(testing::internal::GetCapturedStderr(), {kAlloc}));
    Digest untouched;
    untouched.fill(0x11);
    EXPECT_EQ(d, untouched);
}

// Fail each allocation of a successful call in turn: pseudohash's own two
// buffers give -2, an hmac inside it gives -3 with both messages; the output
// is never written.
TEST(Pseudohash, AllocationFailures) {
    const uint8_t m[5] = {9, 8, 7, 6, 5};
    for (int digest_bits : {512, 768, 1024}) {
        uint64_t total = 0;
        {
            Bytes out(128);
            MallocFailer counter(0);
            ASSERT_EQ(pseudohash(digest_bits, m, 37, out.data()), 0);
            total = counter.calls();
        }
        // Two buffers plus one allocation per HMAC in the chain: h1 for 512, h1 and h2 for 768, h1
        // to h4 for 1024, giving 3, 4 and 6.
        EXPECT_EQ(total, 2u + static_cast<uint64_t>(digest_bits == 512 ? 1 : digest_bits == 768 ? 2 : 4));
        for (uint64_t k = 1; k <= total; ++k) {
            Bytes out(128, 0x3C);
            testing::internal::CaptureStderr();
            int rc;
            {
                MallocFailer fail(k);
                rc = pseudohash(digest_bits, m, 37, out.data());
            }
            const std::string err = testing::internal::GetCapturedStderr();
            // Both of pseudohash's own buffers are requested before its first hmac, so failures 1
            // and 2 are its own and later ones fall inside an hmac.
            if (k <= 2) {
                EXPECT_EQ(rc, -2) << digest_bits << " k=" << k;
                EXPECT_TRUE(is_reports(err, {kAlloc})) << err;
            } else {
                EXPECT_EQ(rc, -3) << digest_bits << " k=" << k;
                // The order is part of the check: hmac reports its allocation first, then
                // pseudohash reports the failed HMAC.
                EXPECT_TRUE(is_reports(err, {kAlloc, kHmacFail})) << err;
            }
            EXPECT_EQ(out, Bytes(128, 0x3C));
        }
    }
    Bytes out(128, 0x3C);
    testing::internal::CaptureStderr();
    // Adding the 16-bit tag to this length would wrap to 15 bits.
    EXPECT_EQ(pseudohash(512, m, UINT64_MAX, out.data()), -2);
    EXPECT_TRUE(is_reports(testing::internal::GetCapturedStderr(), {kAlloc}));
    EXPECT_EQ(out, Bytes(128, 0x3C));
}

}  // namespace
}  // namespace tamok::test
