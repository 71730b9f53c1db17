// SPDX-License-Identifier: Apache-2.0 OR MIT
// pseudoXOF and pseudoXOF_concat against the plain counter construction and
// OpenSSL's X9.63 KDF.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>

#include "tests/utils/malloc_hook.h"
#include "tests/utils/ref.h"
#include "hash/xof.h"

namespace tamok::test {
namespace {

// The construction written out: for each counter build M || ctr_i as a bit
// string, hash it with sm3_bit, concatenate, cut to out_bits.
Bytes plain_xof(uint64_t out_bits, const uint8_t* in, uint64_t in_bits) {
    Bits all;
    for (uint32_t ctr = 1; all.size() < out_bits; ++ctr) {
        Bits m = to_bits(in, in_bits);
        for (int i = 31; i >= 0; --i) m.push_back(static_cast<uint8_t>((ctr >> i) & 1));
        const Bytes mb = to_bytes(m);
        Digest d{};
        sm3_bit(mb.data(), m.size(), d.data());
        append(all, to_bits(d.data(), 256));
    }
    all.resize(static_cast<std::size_t>(out_bits));
    return to_bytes(all);
}

// Output buffer with a guard region that must stay untouched.
Bytes run_xof(uint64_t out_bits, const uint8_t* in, uint64_t in_bits) {
    const std::size_t n = static_cast<std::size_t>((out_bits + 7) / 8);
    Bytes out(n + 16, 0xA5);
    EXPECT_EQ(pseudoXOF(out_bits, in, in_bits, out.data()), 0);
    for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the end";
    out.resize(n);
    return out;
}

TEST(PseudoXof, MatchesPlainConstructionAtBoundaryLengths) {
    std::mt19937_64 rng(11);
    const Bytes in = random_bytes(rng, 300);
    // Input tails where the counter and padding need one block (< 416 tail
    // bits), two blocks, or straddle a block edge; whole-block inputs.
    for (uint64_t in_bits : std::initializer_list<uint64_t>{0, 1, 7, 8, 415, 416, 417, 447, 448, 479, 480, 481, 511, 512, 513, 1023, 1024,
                             1056, 2000, 2399}) {
        for (uint64_t out_bits : std::initializer_list<uint64_t>{1, 8, 255, 256, 257, 600, 1024}) {
            EXPECT_EQ(run_xof(out_bits, in.data(), in_bits), plain_xof(out_bits, in.data(), in_bits))
                << "in_bits=" << in_bits << " out_bits=" << out_bits;
        }
    }
}

TEST(PseudoXof, MatchesPlainConstructionAtRandomLengths) {
    std::mt19937_64 rng(12);
    for (int t = 0; t < 300; ++t) {
        const uint64_t in_bits = rng() % 2500;
        const uint64_t out_bits = 1 + rng() % 1500;
        const Bytes in = random_bytes(rng, static_cast<std::size_t>((in_bits + 7) / 8));
        ASSERT_EQ(run_xof(out_bits, in.data(), in_bits), plain_xof(out_bits, in.data(), in_bits))
            << "in_bits=" << in_bits << " out_bits=" << out_bits;
    }
}

TEST(PseudoXof, EdgeCases) {
    // 0 output bits: nothing written.
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t guard[4] = {9, 9, 9, 9};
    EXPECT_EQ(pseudoXOF(0, in, 32, guard), 0);
    EXPECT_EQ(0, std::memcmp(guard, "\x09\x09\x09\x09", 4));

    // 0 input bits: block_1 = SM3(00 00 00 01).
    const uint8_t ctr1[4] = {0, 0, 0, 1};
    const Digest b1 = openssl_sm3(ctr1, 4);
    EXPECT_EQ(run_xof(256, nullptr, 0), Bytes(b1.begin(), b1.end()));

    // 256 bits = SM3(M || 00000001); 257 adds the top bit of the second block.
    const uint8_t m2[6] = {'x', 'y', 0, 0, 0, 1};
    const uint8_t m2b[6] = {'x', 'y', 0, 0, 0, 2};
    const Digest d1 = openssl_sm3(m2, 6), d2 = openssl_sm3(m2b, 6);
    EXPECT_EQ(run_xof(256, m2, 16), Bytes(d1.begin(), d1.end()));
    Bytes want(d1.begin(), d1.end());
    want.push_back(static_cast<uint8_t>(d2[0] & 0x80));
    EXPECT_EQ(run_xof(257, m2, 16), want);

    // Prefix consistency: 88 bits are the start of 640 bits.
    const Bytes long_out = run_xof(640, m2, 16);
    EXPECT_EQ(run_xof(88, m2, 16), Bytes(long_out.begin(), long_out.begin() + 11));

    // One input bit shares byte 0 with the counter's first seven bits:
    // the string is 1 || 0^31 || 1 followed by nothing else (33 bits).
    const uint8_t one[1] = {0x80};
    const uint8_t packed[5] = {0x80, 0x00, 0x00, 0x00, 0x80};
    Digest want1{};
    sm3_bit(packed, 33, want1.data());
    EXPECT_EQ(run_xof(256, one, 1), Bytes(want1.begin(), want1.end()));

    // Bits below the end of a partial last input byte do not matter.
    const uint8_t ff[1] = {0xFF}, f0[1] = {0xF0};
    EXPECT_EQ(run_xof(300, ff, 4), run_xof(300, f0, 4));
}

TEST(PseudoXof, InputIsNotModifiedAndNoHeapIsUsed) {
    std::mt19937_64 rng(13);
    const Bytes in = random_bytes(rng, 131);
    Bytes copy = in;
    Bytes out(704);
    MallocFailer counter(0);
    EXPECT_EQ(pseudoXOF(5632, copy.data(), 8 * 131 - 3, out.data()), 0);
    pseudoXOF_concat(1024, copy.data(), 66, copy.data() + 66, 65, out.data());
    EXPECT_EQ(counter.calls(), 0u);
    EXPECT_EQ(copy, in);
}

// Whole-byte inputs and outputs: the same counter construction as the
// X9.63 KDF with SM3 and no shared info.
TEST(PseudoXof, MatchesOpenSslX963Kdf) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "X963KDF", nullptr);
    ASSERT_NE(kdf, nullptr);
    std::mt19937_64 rng(14);
    for (int t = 0; t < 100; ++t) {
        const auto in_len = static_cast<std::size_t>(1 + rng() % 300);
        const auto out_len = static_cast<std::size_t>(1 + rng() % 800);
        Bytes in = random_bytes(rng, in_len);
        Bytes want(out_len);
        EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
        char digest[] = "SM3";
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, in.data(), in.size()),
            OSSL_PARAM_construct_end()};
        ASSERT_EQ(EVP_KDF_derive(ctx, want.data(), want.size(), params), 1);
        EVP_KDF_CTX_free(ctx);
        EXPECT_EQ(run_xof(8 * out_len, in.data(), 8 * in_len), want) << in_len << " -> " << out_len;
    }
    EVP_KDF_free(kdf);
}

Bytes run_concat(uint64_t out_bits, const uint8_t* a, uint64_t a_len, const uint8_t* b, uint64_t b_len) {
    const std::size_t n = static_cast<std::size_t>((out_bits + 7) / 8);
    Bytes out(n + 8, 0xA5);
    pseudoXOF_concat(out_bits, a, a_len, b, b_len, out.data());
    for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the end";
    out.resize(n);
    return out;
}

TEST(PseudoXofConcat, EqualsXofOfTheConcatenation) {
    std::mt19937_64 rng(15);
    for (std::size_t total : std::initializer_list<std::size_t>{0, 1, 63, 64, 65, 127, 128, 200, 1000}) {
        const Bytes m = random_bytes(rng, total);
        std::vector<std::size_t> splits = {0, total};
        for (std::size_t s : std::initializer_list<std::size_t>{1, 31, 63, 64, 65, 128}) {
            if (s < total) splits.push_back(s);
        }
        splits.push_back(total / 2);
        for (uint64_t out_bits : std::initializer_list<uint64_t>{5, 256, 1024, 777}) {
            const Bytes want = run_xof(out_bits, m.data(), 8 * total);
            for (std::size_t s : splits) {
                EXPECT_EQ(run_concat(out_bits, m.data(), s, m.data() + s, total - s), want)
                    << "total=" << total << " split=" << s << " out_bits=" << out_bits;
            }
        }
    }
    // Null pointers with zero length; a 1 MiB second part.
    const Bytes a = random_bytes(rng, 64);
    EXPECT_EQ(run_concat(512, a.data(), 64, nullptr, 0), run_xof(512, a.data(), 512));
    EXPECT_EQ(run_concat(512, nullptr, 0, a.data(), 64), run_xof(512, a.data(), 512));
    EXPECT_EQ(run_concat(512, nullptr, 0, nullptr, 0), run_xof(512, nullptr, 0));
    const Bytes big = random_bytes(rng, (1u << 20) + 64);
    EXPECT_EQ(run_concat(512, big.data(), 64, big.data() + 64, 1u << 20),
              run_xof(512, big.data(), 8 * big.size()));
}

}  // namespace
}  // namespace tamok::test
