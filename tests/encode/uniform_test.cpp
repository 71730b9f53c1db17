// SPDX-License-Identifier: Apache-2.0 OR MIT
// Uniform samplers against a model that calls the single-lane reference XOF
// itself and decodes the fields straight from the bit definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "encode/ring_pack.h"
#include "encode/testing.h"
#include "encode/uniform.h"
#include "hash/sm3x8.h"
#include "platform/cpu.h"
#include "tamok/sign.h"
#include "tests/native/backends.h"

namespace tamok::TAMOK_SET_NS {
namespace {

using Sampler = void (*)(ring*, int, const uint8_t*, int);

// quartered tells which model a sampler has to match: true means four streams of 256 coefficients
// per poly, each with its own k, and false means one stream of TAMOK_N coefficients with k = 0.
struct Named {
    const char* name;
    Sampler fn;
    bool quartered;
};
const Named kSamplers[] = {{"public_x4", ring_uniform_public_x4, true},
                           {"secret_x4", ring_uniform_secret_x4, true},
                           {"secret", ring_uniform_secret, false}};

// n coefficients of width b from XOF(seed || i || k): field j is XOF output
// bits b*j .. b*j + b - 1, least significant first; value 2^(b-1) - 1 - field.
std::vector<int32_t> model_stream(const std::vector<uint8_t>& seed, int i, int k, int b, int n) {
    std::vector<uint8_t> in(seed);
    in.push_back(static_cast<uint8_t>(i));
    in.push_back(static_cast<uint8_t>(k));
    // Callers pass n = 256 or TAMOK_N, so the division leaves no remainder: n = 256 with b = 3
    // gives 96 bytes. For another n, n * b must stay a multiple of 8, or the last field would read
    // past the end of out.
    std::vector<uint8_t> out(static_cast<size_t>(n * b / 8));
    // The reference takes both lengths in bits, hence the factor 8 on the input size.
    sm3::xof_reference(static_cast<uint64_t>(n) * static_cast<uint64_t>(b), in.data(), in.size() * 8, out.data());
    std::vector<int32_t> c(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        int64_t f = 0;
        for (int t = 0; t < b; ++t) {
            const int bit = b * j + t;
            // With b = 3, field 3 covers stream bits 9 to 11, which are bits 1 to 3 of byte 1; bit
            // 9 becomes the lowest bit of the field.
            f |= int64_t{(out[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1} << t;
        }
        // For b = 3, field 0 becomes 3 and field 7 becomes -4; for b = 1 the two possible values
        // are 0 and -1.
        c[static_cast<size_t>(j)] = static_cast<int32_t>((int64_t{1} << (b - 1)) - 1 - f);
    }
    return c;
}

// The tests construct rng with fixed seeds, so a failing case draws the same bytes again on the
// next run.
std::vector<uint8_t> random_seed(std::mt19937& rng, int len) {
    std::vector<uint8_t> s(static_cast<size_t>(len));
    for (auto& x : s) x = static_cast<uint8_t>(rng());
    return s;
}

// The ring followed by a canary poly: the samplers must write exactly K polys.
struct Guarded {
    ring r;
    poly canary;
};

TEST(Uniform, RangesEveryWidthAndOnlyKPolysWritten) {
    std::mt19937 rng(1);
    const std::vector<uint8_t> seed = random_seed(rng, 64);
    for (const Named& s : kSamplers) {
        for (int b = 1; b <= 24; ++b) {
            SCOPED_TRACE(::testing::Message() << s.name << " b=" << b);
            Guarded g;
            // The fill covers the ring as well as the canary. A coefficient the sampler leaves
            // unwritten keeps 0xA5A5A5A5, a negative number far below -2^23, so the range check
            // catches it even at b = 24.
            std::memset(&g, 0xA5, sizeof g);
            s.fn(&g.r, b, seed.data(), static_cast<int>(seed.size()));
            // The range is not symmetric: b = 1 allows -1 and 0, b = 8 allows -128 to 127.
            const int32_t lo = -(int32_t{1} << (b - 1));
            const int32_t hi = (int32_t{1} << (b - 1)) - 1;
            bool saw_lo = false, saw_hi = false;
            for (const poly& p : g.r.x) {
                for (int32_t c : p.coeffs) {
                    ASSERT_GE(c, lo);
                    ASSERT_LE(c, hi);
                    saw_lo |= c == lo;
                    saw_hi |= c == hi;
                }
            }
            // At b = 8 a given end value has a chance of 1/256 per coefficient, so a ring should
            // contain it; at b = 24 the chance is 2^-24 and the check would be expected to fail.
            if (b <= 8) {  // the ends of the range do occur
                EXPECT_TRUE(saw_lo);
                EXPECT_TRUE(saw_hi);
            }
            for (int32_t c : g.canary.coeffs) ASSERT_EQ(static_cast<uint32_t>(c), 0xA5A5A5A5u);
        }
    }
}

TEST(Uniform, MatchesIndependentModel) {
    std::mt19937 rng(2);
    const int widths[] = {2, 3, 19, 20, 22, 24, 1, 7};
    // The index bytes i and k follow the seed, so the XOF input is 2, 3, 66, 130 or 131 bytes
    // long. Length 0 leaves just the two index bytes.
    const int seed_lens[] = {0, 1, 64, 128, 129};
    for (int b : widths) {
        for (int len : seed_lens) {
            SCOPED_TRACE(::testing::Message() << "b=" << b << " len=" << len);
            const std::vector<uint8_t> seed = random_seed(rng, len);
            for (const Named& s : kSamplers) {
                ring r;
                s.fn(&r, b, seed.data(), len);
                for (int i = 0; i < TAMOK_K; ++i) {
                    std::vector<int32_t> expected;
                    if (s.quartered) {
                        // The quarters are joined in the order of k, so coefficient 256 * k + j of
                        // the poly is field j of stream k.
                        for (int k = 0; k < 4; ++k) {
                            const auto q = model_stream(seed, i, k, b, 256);
                            expected.insert(expected.end(), q.begin(), q.end());
                        }
                    } else {
                        expected = model_stream(seed, i, 0, b, TAMOK_N);
                    }
                    ASSERT_EQ(std::vector<int32_t>(r.x[i].coeffs, r.x[i].coeffs + TAMOK_N), expected) << s.name;
                }
            }
        }
    }
}

// Expected ring of a sampler from the model: four quarter streams or one
// whole stream per poly.
ring model_ring(const std::vector<uint8_t>& seed, int b, bool quartered) {
    // The ring starts uninitialised and the copies below must fill it completely, because callers
    // compare it with memcmp over its full size.
    ring r;
    for (int i = 0; i < TAMOK_K; ++i) {
        for (int k = 0; k < (quartered ? 4 : 1); ++k) {
            const int n = quartered ? 256 : TAMOK_N;
            const auto q = model_stream(seed, i, k, b, n);
            std::memcpy(r.x[i].coeffs + 256 * k, q.data(), q.size() * sizeof(int32_t));
        }
    }
    return r;
}

// The samplers on every backend, with seed lengths that put seed || i || k
// around the block edges (one or two final blocks per counter, 63..65 and
// 130..131 input bytes) and widths that give stream lengths in whole and
// partial lane batches.
class UniformTable : public test::AnyTable {};
TAMOK_TEST_ALL_TABLES(UniformTable);

TEST_P(UniformTable, MatchesSingleLaneModel) {
    std::mt19937 rng(6);
    const std::vector<const native::backend*> backends = {&table()};
    // The XOF hashes its input followed by a 4-byte counter. Seed length 49 makes 49 + 2 + 4 = 55
    // bytes, which with SM3's minimum of 9 padding bytes fills one 64-byte block; length 50 needs
    // a second block.
    for (int len : {0, 49, 50, 61, 62, 63, 64, 128, 129}) {
        const std::vector<uint8_t> seed = random_seed(rng, len);
        // A quarter stream has 256 * b bits, that is b SM3 digests, and a whole stream has 4 * b.
        // Widths 1 to 3 therefore need very few digests per quarter, while 24 is a multiple of
        // eight.
        for (int b : {1, 2, 3, 19, 20, 22, 24}) {
            const ring want_x4 = model_ring(seed, b, true);
            const ring want_whole = model_ring(seed, b, false);
            for (const native::backend* be : backends) {
                SCOPED_TRACE(::testing::Message() << be->name << " len=" << len << " b=" << b);
                // The secret flag must not change the result, so both settings are held to the
                // same expected ring.
                for (bool secret : {false, true}) {
                    ring r;
                    uniform_detail::ring_uniform_x4(*be, &r, b, seed.data(), len, secret);
                    EXPECT_EQ(std::memcmp(&r, &want_x4, sizeof r), 0) << "x4 secret=" << secret;
                }
                ring r;
                uniform_detail::ring_uniform_whole(*be, &r, b, seed.data(), len);
                EXPECT_EQ(std::memcmp(&r, &want_whole, sizeof r), 0) << "whole";
                // With the streams kept: the same ring, and the kept bytes are
                // it packed, with nothing written beyond them.
                const size_t packed_len = TAMOK_K * size_t{128} * static_cast<size_t>(b);
                // Sixteen extra bytes of 0x5A follow the packed length and show any write beyond
                // it.
                std::vector<uint8_t> kept(packed_len + 16, 0x5A), want_packed(packed_len);
                // A field is 2^(b-1) - 1 - c, so packing the expected coefficients must give back
                // the raw stream bytes. The expected bytes come from the model's ring, not from
                // the sampler under test.
                ring_pack(want_packed.data(), &want_whole, static_cast<uint32_t>(b));
                ring k;
                uniform_detail::ring_uniform_whole(*be, &k, b, seed.data(), len, kept.data());
                EXPECT_EQ(std::memcmp(&k, &want_whole, sizeof k), 0) << "whole, kept";
                EXPECT_EQ(std::vector<uint8_t>(kept.data(), kept.data() + packed_len), want_packed);
                EXPECT_EQ(std::vector<uint8_t>(kept.data() + packed_len, kept.data() + kept.size()),
                          std::vector<uint8_t>(16, 0x5A));
            }
        }
    }
}

TEST(Uniform, QuarterZeroIsPrefixOfWholeExpansion) {
    std::mt19937 rng(3);
    const std::vector<uint8_t> seed = random_seed(rng, 128);
    for (int b : {2, 3, 22}) {
        ring q, whole, pub;
        // Quarter 0 and the whole expansion both hash seed || i || 0, so their first 256
        // coefficients agree. Later quarters use k = 1 to 3 and leave the whole stream.
        ring_uniform_secret_x4(&q, b, seed.data(), 128);
        ring_uniform_public_x4(&pub, b, seed.data(), 128);
        ring_uniform_secret(&whole, b, seed.data(), 128);
        for (int i = 0; i < TAMOK_K; ++i) {
            EXPECT_EQ(std::memcmp(q.x[i].coeffs, pub.x[i].coeffs, sizeof(poly)), 0);
            EXPECT_EQ(std::memcmp(q.x[i].coeffs, whole.x[i].coeffs, 256 * sizeof(int32_t)), 0);
            // Even at b = 2 these 256 coefficients carry 512 bits, so a match by chance is out of
            // the question.
            EXPECT_NE(std::memcmp(q.x[i].coeffs + 256, whole.x[i].coeffs + 256, 256 * sizeof(int32_t)), 0);
        }
    }
}

TEST(Uniform, DeterministicAndLastSeedByteChangesEveryPoly) {
    std::mt19937 rng(4);
    std::vector<uint8_t> seed = random_seed(rng, 129);
    for (const Named& s : kSamplers) {
        ring a, b, c;
        s.fn(&a, 20, seed.data(), 129);
        s.fn(&b, 20, seed.data(), 129);
        // In a 129-byte seed the last byte has offset 128, the first byte of the third 64-byte
        // block, so a sampler that drops the tail of a long seed would give c equal to a.
        seed.back() ^= 1;
        s.fn(&c, 20, seed.data(), 129);
        // Undo the flip so that the next sampler starts from the same seed.
        seed.back() ^= 1;
        for (int i = 0; i < TAMOK_K; ++i) {
            EXPECT_EQ(std::memcmp(&a.x[i], &b.x[i], sizeof(poly)), 0) << s.name;
            // Every stream (every quarter) of every poly changes.
            for (int k = 0; k < 4; ++k)
                EXPECT_NE(std::memcmp(a.x[i].coeffs + 256 * k, c.x[i].coeffs + 256 * k, 256 * sizeof(int32_t)), 0)
                    << s.name << " poly " << i << " quarter " << k;
        }
    }
}

TEST(Uniform, PolysDifferByIndexByte) {
    // With a single poly, r.x[1] below would lie outside the ring.
    if (TAMOK_K < 2) GTEST_SKIP() << "one poly per ring";
    std::mt19937 rng(5);
    const std::vector<uint8_t> seed = random_seed(rng, 64);
    ring r;
    ring_uniform_public_x4(&r, 24, seed.data(), 64);
    // The two polys have the same seed and the same k values, so the index byte i is the only
    // input that separates them.
    EXPECT_NE(std::memcmp(&r.x[0], &r.x[1], sizeof(poly)), 0);
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
