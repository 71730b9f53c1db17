// SPDX-License-Identifier: Apache-2.0 OR MIT
// Hints: making and packing them, and every rejection of the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "encode/hint.h"
#include "encode/testing.h"

namespace tamok::TAMOK_SET_NS {
namespace {

// One ten-bit field for each of the OMEGA position slots, then one running total per poly.
constexpr int kFields = TAMOK_SIGN_OMEGA + TAMOK_K;
// The division is exact only when OMEGA + K is a multiple of 4; otherwise the last partial byte
// would be lost and fields_to_bytes would write past its buffer.
constexpr int kBytes = kFields * 10 / 8;
constexpr int L = TAMOK_SIGN_LOG_GAMMA2;
using Bytes = std::vector<uint8_t>;

// Fields written bit by bit as a little-endian stream.
Bytes fields_to_bytes(const std::vector<int>& e) {
    Bytes b(kBytes, 0);
    // Bit t of field f goes to stream bit 10 * f + t, so field 1 starts at bit 2 of byte 1. Being
    // independent of the packer, this can also encode field lists that no hint packs to.
    for (int f = 0; f < kFields; ++f)
        for (int t = 0; t < 10; ++t)
            if ((e[static_cast<size_t>(f)] >> t) & 1)
                b[static_cast<size_t>((10 * f + t) / 8)] |= static_cast<uint8_t>(1 << ((10 * f + t) % 8));
    return b;
}

// Canonical fields of a hint given as positions per poly.
std::vector<int> fields_of(const std::vector<std::vector<int>>& ones) {
    // Slots that no position fills stay 0, as the canonical form requires. The ones must number at
    // most OMEGA, or positions would run into the totals.
    std::vector<int> e(kFields, 0);
    int n = 0;
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int p : ones[static_cast<size_t>(j)]) e[static_cast<size_t>(n++)] = p;
        // The total is cumulative: ones {10, 20, 30} and {40} give totals 3 and 4, and an empty
        // poly repeats the total before it.
        e[static_cast<size_t>(TAMOK_SIGN_OMEGA + j)] = n;
    }
    return e;
}

ring hint_of(const std::vector<std::vector<int>>& ones) {
    ring h{};
    for (int j = 0; j < TAMOK_K; ++j)
        for (int p : ones[static_cast<size_t>(j)]) h.x[j].coeffs[p] = 1;
    return h;
}

Bytes pack(const ring& h) {
    Bytes b(kBytes);
    ring_pack_hint(b.data(), &h);
    return b;
}

bool same(const ring& a, const ring& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PackHint, SetExamples) {
    if constexpr (TAMOK_K == 1) {
        const Bytes b = pack(hint_of({{0, 256, 512}}));
        // 256 is bit 8 of field 1, hence stream bit 18, which is 0x04 in byte 2; 512 is bit 9 of
        // field 2, bit 29, which is 0x20 in byte 3.
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0x00, 0x00, 0x04, 0x20, 0x00}));
        // Five bytes hold exactly four fields. The last one, the total 3, starts at bit 30 and so
        // shows as 0xC0 in the fourth byte.
        EXPECT_EQ(Bytes(b.end() - 5, b.end()), (Bytes{0x00, 0x00, 0x00, 0xC0, 0x00}));
    } else if constexpr (TAMOK_K == 2) {
        const Bytes b = pack(hint_of({{5}, {3, 1023}}));
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0x05, 0x0C, 0xF0, 0x3F, 0x00}));
        // The totals 1 and 3 are the last two fields: 1 at bit 20 gives 0x10, 3 at bit 30 gives
        // 0xC0.
        EXPECT_EQ(Bytes(b.end() - 5, b.end()), (Bytes{0x00, 0x00, 0x10, 0xC0, 0x00}));
        ring back;
        EXPECT_EQ(ring_unpack_hint(&back, b.data()), 0);  // 3 < 5 across polys is valid
        EXPECT_TRUE(same(back, hint_of({{5}, {3, 1023}})));
    } else {
        GTEST_SKIP() << "byte examples exist for sets A and B";
    }
}

TEST(PackHint, ZeroHintIsZeroBytes) {
    ring z{};
    EXPECT_EQ(pack(z), Bytes(kBytes, 0));
    ring back;
    // Filled with nonzero bytes so that the comparison fails unless unpacking also writes the zero
    // coefficients.
    std::memset(&back, 0x11, sizeof back);
    EXPECT_EQ(ring_unpack_hint(&back, Bytes(kBytes, 0).data()), 0);
    EXPECT_TRUE(same(back, z));
}

// The packing of the hint with these ones equals the bit-level encoding of
// the canonical fields, and unpacking gives the hint back.
void expect_packs_and_round_trips(const std::vector<std::vector<int>>& ones) {
    const ring h = hint_of(ones);
    const Bytes b = pack(h);
    // Checked against the model before unpacking, since a round trip alone would miss a mistake
    // that packer and unpacker share.
    ASSERT_EQ(b, fields_to_bytes(fields_of(ones)));
    ring back;
    ASSERT_EQ(ring_unpack_hint(&back, b.data()), 0);
    ASSERT_TRUE(same(back, h));
}

// Random hints up to weight OMEGA.
TEST(PackHint, MatchesFieldModelAndRoundTrips) {
    std::mt19937 rng(21);
    for (int weight : {1, 3, TAMOK_SIGN_OMEGA / 2, TAMOK_SIGN_OMEGA}) {
        for (int rep = 0; rep < 10; ++rep) {
            std::vector<std::vector<int>> ones(TAMOK_K);
            // Shuffling all K * N coefficient indices and keeping a prefix gives distinct ones.
            // Sorting them then groups them by poly with ascending positions, the order fields_of
            // needs.
            std::vector<int> all(TAMOK_K * TAMOK_N);
            for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
            std::shuffle(all.begin(), all.end(), rng);
            all.resize(static_cast<size_t>(weight));
            std::sort(all.begin(), all.end());
            for (int x : all) ones[static_cast<size_t>(x / TAMOK_N)].push_back(x % TAMOK_N);
            // A fatal assertion in the helper returns only from the helper; this wrapper ends the
            // test as well.
            ASSERT_NO_FATAL_FAILURE(expect_packs_and_round_trips(ones));
        }
    }
}

// Hints packed in runs: whole blocks of 64, and blocks holding more ones
// than the packer lists ahead of its loop, at the ends of the polys.
TEST(PackHint, DenseBlocks) {
    // The longest run plus the two ones in poly 0 makes 66, which must not exceed OMEGA.
    const int runs[] = {64, 9, 8, 7, 1};
    for (const int run : runs) {
        for (const int start : {0, TAMOK_N - 64, TAMOK_N - run}) {
            SCOPED_TRACE(::testing::Message() << "run=" << run << " start=" << start);
            std::vector<std::vector<int>> ones(TAMOK_K);
            for (int k = 0; k < run; ++k) ones[static_cast<size_t>(TAMOK_K - 1)].push_back(start + k);
            // A few before it, so that the run starts past the first field.
            if (TAMOK_K > 1) ones[0] = {1, 500};
            ASSERT_NO_FATAL_FAILURE(expect_packs_and_round_trips(ones));
        }
    }
}

TEST(PackHint, AnyNonzeroCountsAsOne) {
    ring h{};
    // A negative odd and a positive even value, so a packer that tested only the sign or the
    // lowest bit would miss one of them.
    h.x[0].coeffs[7] = -3;
    h.x[TAMOK_K - 1].coeffs[9] = 2;
    std::vector<std::vector<int>> ones(TAMOK_K);
    ones[0].push_back(7);
    ones[static_cast<size_t>(TAMOK_K - 1)].push_back(9);
    EXPECT_EQ(pack(h), pack(hint_of(ones)));
}

struct Mutation {
    const char* name;
    int min_k;                              // smallest K for which the case exists
    void (*apply)(std::vector<int>& e);     // turns the canonical fields into the case
};

// Base hint for the mutations: ones at 10, 20, 30 of poly 0 (and 40 of poly 1
// when K >= 2).
std::vector<std::vector<int>> base() {
    std::vector<std::vector<int>> ones(TAMOK_K);
    ones[0] = {10, 20, 30};
    if (TAMOK_K >= 2) ones[1] = {40};
    return ones;
}

// Index of the last running total, which is the weight of the whole hint.
constexpr size_t last_count = TAMOK_SIGN_OMEGA + TAMOK_K - 1;

const Mutation kRejected[] = {
    {"last count OMEGA + 1", 1, [](std::vector<int>& e) { e[last_count] = TAMOK_SIGN_OMEGA + 1; }},
    {"first count above OMEGA", 1, [](std::vector<int>& e) { e[TAMOK_SIGN_OMEGA] = 1023; }},
    {"equal positions", 1, [](std::vector<int>& e) { e[1] = 10; }},
    {"decreasing positions", 1, [](std::vector<int>& e) { e[1] = 5; }},
    {"nonzero slot after last position", 1, [](std::vector<int>& e) { e[static_cast<size_t>(TAMOK_SIGN_OMEGA - 1)] = 1; }},
    {"nonzero slot right after last position", 1, [](std::vector<int>& e) {
         // The total is also the index of the first unused slot, because positions fill the slots
         // from 0 without gaps.
         e[static_cast<size_t>(e[last_count])] = 1000;
     }},
    {"decreasing running total", 2, [](std::vector<int>& e) {
         e[TAMOK_SIGN_OMEGA] = 3;
         // Poly 0 holds three ones, so a second total of 2 would give poly 1 a count of -1.
         e[TAMOK_SIGN_OMEGA + 1] = 2;
     }},
};

TEST(UnpackHint, RejectsNonCanonical) {
    const std::vector<int> good = fields_of(base());
    ring h;
    // The unchanged fields must decode first, so that each rejection below is due to its mutation.
    ASSERT_EQ(ring_unpack_hint(&h, fields_to_bytes(good).data()), 0);
    ASSERT_TRUE(same(h, hint_of(base())));
    for (const Mutation& m : kRejected) {
        if (TAMOK_K < m.min_k) continue;
        SCOPED_TRACE(m.name);
        std::vector<int> e = good;
        m.apply(e);
        EXPECT_EQ(ring_unpack_hint(&h, fields_to_bytes(e).data()), -1);
    }
}

TEST(UnpackHint, WeightOmegaAcceptedAndCrossPolyOrderFree) {
    // OMEGA ones in poly 0 at positions 0 .. OMEGA-1: accepted.
    std::vector<std::vector<int>> ones(TAMOK_K);
    // Every slot is used, so no zero padding remains, and position 0 is a real one here rather
    // than an empty slot.
    for (int i = 0; i < TAMOK_SIGN_OMEGA; ++i) ones[0].push_back(i);
    ring h;
    ASSERT_EQ(ring_unpack_hint(&h, fields_to_bytes(fields_of(ones)).data()), 0);
    EXPECT_TRUE(same(h, hint_of(ones)));
    if (TAMOK_K >= 2) {
        std::vector<std::vector<int>> cross(TAMOK_K);
        cross[0] = {900, 1000};
        cross[1] = {0, 1};  // smaller than poly 0's last: valid
        // Positions must ascend only within a poly: the slots read 900, 1000, 0, 1 and the totals
        // 2 and 4 mark where the order starts afresh.
        ASSERT_EQ(ring_unpack_hint(&h, fields_to_bytes(fields_of(cross)).data()), 0);
        EXPECT_TRUE(same(h, hint_of(cross)));
    }
}

// High part of x: x / 2^(L+1) rounded to nearest, with halves going up, so -2^L up to 2^L - 1 all
// give 0. The sum is 64-bit because adding 2^L could overflow near the top of int32_t.
int32_t hb(int32_t x) { return static_cast<int32_t>((int64_t{x} + (int64_t{1} << L)) >> (L + 1)); }

TEST(MakeHint, Examples) {
    poly a{}, b{}, h;
    a.coeffs[0] = (1 << L) - 1; b.coeffs[0] = 1 << L;     // HB 0 against 1
    a.coeffs[1] = -(1 << L);    b.coeffs[1] = 0;          // both 0
    a.coeffs[2] = -(1 << L) - 1; b.coeffs[2] = -(1 << L); // -1 against 0
    a.coeffs[3] = 12345;        b.coeffs[3] = 12345;
    EXPECT_EQ(poly_make_hint(&h, &a, &b), 2u);
    EXPECT_EQ(h.coeffs[0], 1);
    EXPECT_EQ(h.coeffs[1], 0);
    EXPECT_EQ(h.coeffs[2], 1);
    for (int i = 3; i < TAMOK_N; ++i) ASSERT_EQ(h.coeffs[i], 0);
    // h still holds the ones of the first call, so this also shows that they are overwritten with
    // zeros.
    EXPECT_EQ(poly_make_hint(&h, &a, &a), 0u);
    for (int v : h.coeffs) ASSERT_EQ(v, 0);
}

TEST(MakeHint, MatchesHighBitsAndWorksInPlace) {
    std::mt19937 rng(22);
    const int32_t g2 = 1 << L;
    // Each a lies where the high part is 0, while b can reach 4 * g2 - 1 or -4 * g2, with high
    // parts 2 and -2; a difference of two must still give a hint of 1.
    std::uniform_int_distribution<int32_t> low(-g2, g2 - 1), corr(-3 * g2, 3 * g2);
    poly a, b;
    for (int i = 0; i < TAMOK_N; ++i) {
        a.coeffs[i] = low(rng);
        b.coeffs[i] = a.coeffs[i] + (i % 3 == 0 ? corr(rng) : static_cast<int32_t>(rng() % 5) - 2);
    }
    poly h;
    const uint32_t n = poly_make_hint(&h, &a, &b);
    uint32_t expected = 0;
    for (int i = 0; i < TAMOK_N; ++i) {
        const int32_t e = hb(a.coeffs[i]) != hb(b.coeffs[i]);
        ASSERT_EQ(h.coeffs[i], e) << i;
        expected += static_cast<uint32_t>(e);
    }
    EXPECT_EQ(n, expected);
    // Without this the comparison could pass on inputs that never produce a hint.
    EXPECT_GT(n, 0u);
    // The output may be the first input itself, so each coefficient must be read before its hint
    // replaces it.
    poly inplace = a;
    EXPECT_EQ(poly_make_hint(&inplace, &inplace, &b), n);
    EXPECT_EQ(std::memcmp(&inplace, &h, sizeof h), 0);
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
