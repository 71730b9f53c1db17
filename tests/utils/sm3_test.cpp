// SPDX-License-Identifier: Apache-2.0 OR MIT
// SM3 over bit strings: the standard's examples, a bit-level model, OpenSSL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "native/api.h"
#include "tests/native/backends.h"
#include "tests/utils/ref.h"
#include "utils/auxfunc.h"

namespace tamok::test {
namespace {

// Compares sm3_bit and sm3hash with the standard's digests, with the bit-by-bit model_sm3 for
// lengths that end inside a byte, and with OpenSSL for whole bytes. The compression function is
// then tested alone: it updates eight state words in place, and the portable build supplies the
// expected state for the dispatched and x86-64-v3 builds. Fixed generator seeds repeat the same
// inputs on each run.
Digest sm3_of(const uint8_t* p, uint64_t bits) {
    Digest d{};
    sm3_bit(p, bits, d.data());
    return d;
}

Bytes as_bytes(const Digest& d) { return Bytes(d.begin(), d.end()); }

TEST(Sm3, StandardExamples) {
    const std::string abc = "abc";
    std::string abcd16;
    // Sixteen repeats make 64 bytes, exactly one block, so the padding needs a second one.
    for (int i = 0; i < 16; ++i) abcd16 += "abcd";
    const Bytes want_abc = hex("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    const Bytes want_abcd = hex("debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732");
    const auto* pa = reinterpret_cast<const uint8_t*>(abc.data());
    const auto* pb = reinterpret_cast<const uint8_t*>(abcd16.data());

    EXPECT_EQ(as_bytes(sm3_of(pa, 24)), want_abc);
    EXPECT_EQ(as_bytes(sm3_of(pb, 512)), want_abcd);

    Bytes d(32, 0xEE);
    ASSERT_EQ(sm3hash(256, pa, 24, d.data()), 0);
    EXPECT_EQ(d, want_abc);
    // d still holds the digest of "abc" here, so a call that wrote nothing would fail the next
    // comparison.
    ASSERT_EQ(sm3hash(256, pb, 512, d.data()), 0);
    EXPECT_EQ(d, want_abcd);
}

// Lengths around the padding boundaries (one vs two final compressions at
// L mod 512 = 447/448, a final block of padding only at multiples of 512) and
// partial last bytes, against the bit-level model.
TEST(Sm3, MatchesBitLevelModelAtBoundaries) {
    std::mt19937_64 rng(1);
    // 400 bytes are 3200 bits, the largest length below; a longer entry needs a larger buffer.
    const Bytes buf = random_bytes(rng, 400);
    for (uint64_t bits : std::initializer_list<uint64_t>{0, 1, 3, 7, 8, 9, 255, 440, 446, 447, 448, 449, 455, 456, 503, 504, 511, 512, 513,
                          959, 960, 961, 1023, 1024, 1025, 1535, 1536, 2047, 3000, 3199, 3200}) {
        EXPECT_EQ(sm3_of(buf.data(), bits), model_sm3(to_bits(buf.data(), bits))) << "bits=" << bits;
    }
}

TEST(Sm3, MatchesBitLevelModelAtRandomLengths) {
    std::mt19937_64 rng(2);
    for (int t = 0; t < 200; ++t) {
        // Lengths run from 0 to 4099 bits, just past eight blocks. The buffer is rounded up to
        // whole bytes, so a partial last byte carries random low bits that the model doesn't read.
        const uint64_t bits = rng() % 4100;
        const Bytes buf = random_bytes(rng, static_cast<std::size_t>((bits + 7) / 8));
        EXPECT_EQ(sm3_of(buf.data(), bits), model_sm3(to_bits(buf.data(), bits))) << "bits=" << bits;
    }
}

TEST(Sm3, LowBitsOfPartialLastByteAreIgnored) {
    const uint8_t ff[1] = {0xFF}, f0[1] = {0xF0};
    EXPECT_EQ(sm3_of(ff, 4), sm3_of(f0, 4));
    EXPECT_NE(sm3_of(ff, 4), sm3_of(ff, 5));
    std::mt19937_64 rng(3);
    const Bytes m = random_bytes(rng, 70);
    for (uint64_t bits : std::initializer_list<uint64_t>{1, 445, 521, 555}) {
        Bytes a = m, b = m;
        const std::size_t last = static_cast<std::size_t>(bits / 8);
        // The mask covers the bits behind the message end: for 445 bits, byte 55 holds 5 message
        // bits and the mask is 0x07. One copy sets those bits and the other clears them. Lengths
        // here must not be multiples of 8, since last would then index the byte after the message.
        a[last] = static_cast<uint8_t>(a[last] | (0xFF >> (bits % 8)));
        b[last] = static_cast<uint8_t>(b[last] & ~(0xFF >> (bits % 8)));
        EXPECT_EQ(sm3_of(a.data(), bits), sm3_of(b.data(), bits)) << "bits=" << bits;
    }
}

TEST(Sm3, MatchesOpenSslOnWholeBytes) {
    std::mt19937_64 rng(4);
    std::vector<std::size_t> lengths;
    // Going through every length up to 300 bytes meets each position within a 64-byte block at
    // least four times.
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : std::initializer_list<std::size_t>{1000, 4095, 4096, 4097, 10000, 65536 + 13}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        const Bytes m = random_bytes(rng, n);
        EXPECT_EQ(sm3_of(m.data(), 8 * n), openssl_sm3(m)) << "bytes=" << n;
    }
}

TEST(Sm3, CompressZeroBlocksLeavesStateAndBlocksCompose) {
    std::mt19937_64 rng(5);
    const Bytes m = random_bytes(rng, 64 * 5);
    uint32_t s[8], t[8];
    std::memcpy(s, kSm3Iv.data(), sizeof s);
    sm3_bit_compress(s, m.data(), 0);
    EXPECT_EQ(0, std::memcmp(s, kSm3Iv.data(), sizeof s));
    // Five blocks at once equal 2 + 3, so the state is carried correctly.
    std::memcpy(t, kSm3Iv.data(), sizeof t);
    // s is still the initial value after the zero-block call, so both runs start alike. Byte 128
    // is where the third block begins, and t goes on from there with the state its first call
    // left.
    sm3_bit_compress(s, m.data(), 5);
    sm3_bit_compress(t, m.data(), 2);
    sm3_bit_compress(t, m.data() + 128, 3);
    EXPECT_EQ(0, std::memcmp(s, t, sizeof s));
}

// compress agrees with the portable compression on random states and block
// counts.
void expect_agrees_with_portable(void (*compress)(uint32_t*, const uint8_t*, uint64_t), uint64_t seed) {
    std::mt19937_64 rng(seed);
    for (uint64_t nblocks = 0; nblocks <= 9; ++nblocks) {
        const Bytes m = random_bytes(rng, static_cast<std::size_t>(64 * nblocks));
        uint32_t ref[8], got[8];
        for (auto& x : ref) x = static_cast<uint32_t>(rng());
        std::memcpy(got, ref, sizeof ref);
        native::portable().compress(ref, m.data(), nblocks);
        compress(got, m.data(), nblocks);
        EXPECT_EQ(0, std::memcmp(ref, got, sizeof ref)) << nblocks;
    }
}

// The portable compression is the reference: it alone must give the
// standard's digest; the dispatching entry agrees with it on random states
// and block counts.
TEST(Sm3Compress, PortableIsReferenceAndDispatchedAgrees) {
    uint8_t abc_block[64] = {'a', 'b', 'c', 0x80};
    abc_block[63] = 24;
    uint32_t s[8];
    std::memcpy(s, kSm3Iv.data(), sizeof s);
    native::portable().compress(s, abc_block, 1);
    Digest d{};
    sm3_store_digest(s, d.data());
    EXPECT_EQ(as_bytes(d), hex("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"));

    expect_agrees_with_portable(sm3_bit_compress, 6);
}

// Every other table's compression (the test parameter) agrees with the
// portable one on random states and block counts.
class Sm3CompressTable : public FastTable {};
TAMOK_TEST_FAST_TABLES(Sm3CompressTable);

TEST_P(Sm3CompressTable, AgreesWithPortable) { expect_agrees_with_portable(fast().compress, 7); }

TEST(Sm3Hash, RefusesOtherDigestLengths) {
    const uint8_t msg[3] = {'a', 'b', 'c'};
    // 512 is a length that pseudohash accepts but sm3hash must refuse.
    for (int bits : {224, 384, 0, 255, 512, -256}) {
        Bytes d(32, 0x5A);
        testing::internal::CaptureStderr();
        EXPECT_EQ(sm3hash(bits, msg, 24, d.data()), -4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Digestbitlen not in the limitation. \n");
        EXPECT_EQ(d, Bytes(32, 0x5A)) << "digest written for " << bits;
    }
    // The digest length is restricted but the message length is not: 21 bits end inside the third
    // byte and must give the same result as sm3_bit.
    Bytes d(32);
    EXPECT_EQ(sm3hash(256, msg, 21, d.data()), 0);
    EXPECT_EQ(as_bytes(sm3_of(msg, 21)), d);
}

}  // namespace
}  // namespace tamok::test
