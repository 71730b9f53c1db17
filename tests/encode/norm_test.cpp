// SPDX-License-Identifier: Apache-2.0 OR MIT
// The norm check and hint application (set-independent).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "tests/native/backends.h"
#include "encode/hint.h"
#include "encode/testing.h"
#include "platform/cpu.h"

namespace tamok {
namespace {

TEST(CheckNorm, StrictBoundEitherSign) {
    const int32_t bound = 131008;
    struct Case {
        int32_t value;
        int pos;
        int32_t expected;
    };
    const Case cases[] = {{bound, 0, -1},       {-bound, 0, -1},      {bound, 1023, -1},
                          {-bound, 1023, -1},   {bound - 1, 5, 0},    {-(bound - 1), 5, 0},
                          {bound + 1, 512, -1}, {-(bound + 1), 512, -1},
                          {std::numeric_limits<int32_t>::min(), 9, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        poly a{};
        a.coeffs[c.pos] = c.value;
        EXPECT_EQ(poly_check_norm(&a, bound), c.expected);
    }
    poly full;
    for (int i = 0; i < TAMOK_N; ++i) full.coeffs[i] = (i & 1) ? bound - 1 : -(bound - 1);
    EXPECT_EQ(poly_check_norm(&full, bound), 0);
}

TEST(ApplyHint, MovesByOneTowardsTheLowPartSign) {
    poly r1{}, r0{}, h{};
    r1.coeffs[0] = 3;  r0.coeffs[0] = 0;      h.coeffs[0] = 1;  // zero counts as non-negative
    r1.coeffs[1] = 3;  r0.coeffs[1] = -1;     h.coeffs[1] = 1;
    r1.coeffs[2] = 3;  r0.coeffs[2] = 5;      h.coeffs[2] = 0;
    r1.coeffs[3] = 4;  r0.coeffs[3] = 77;     h.coeffs[3] = 1;  // not reduced: may leave the w1 range
    r1.coeffs[4] = -4; r0.coeffs[4] = -77;    h.coeffs[4] = 1;
    r1.coeffs[5] = 0;  r0.coeffs[5] = -9;     h.coeffs[5] = 0;
    poly_apply_hint(&r1, &r0, &h);
    const int32_t expected[] = {4, 2, 3, 5, -5, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r1.coeffs[i], expected[i]) << i;

    std::mt19937 rng(3);
    poly a, lowp, hint;
    for (int i = 0; i < TAMOK_N; ++i) {
        a.coeffs[i] = static_cast<int32_t>(rng() % 64) - 32;
        lowp.coeffs[i] = static_cast<int32_t>(rng() % 2001) - 1000;
        hint.coeffs[i] = static_cast<int32_t>(rng() % 2);
    }
    poly b = a;
    poly_apply_hint(&b, &lowp, &hint);
    for (int i = 0; i < TAMOK_N; ++i) {
        const int32_t step = hint.coeffs[i] == 0 ? 0 : (lowp.coeffs[i] >= 0 ? 1 : -1);
        ASSERT_EQ(b.coeffs[i], a.coeffs[i] + step) << i;
    }
}

// Each table's check (the test parameter) and the dispatching entry agree
// with the definition on every case: one offending coefficient at every
// place of a block and in the first, a middle and the last block, at the
// bound, just inside, just outside and at the extremes of int32_t, for small,
// scheme-sized and extreme bounds; with the offender cleared, every block
// passes.
class CheckNormTable : public test::AnyTable {};
TAMOK_TEST_ALL_TABLES(CheckNormTable);

TEST_P(CheckNormTable, MatchesTheDefinition) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    const int32_t bounds[] = {1, 2, 131008, 262072, 524216, 2096978, kMax};
    std::mt19937 rng(11);
    for (const int32_t bound : bounds) {
        const int32_t values[] = {bound, -bound, bound - 1, -(bound - 1), bound == kMax ? kMax : bound + 1,
                                  bound == kMax ? kMin + 1 : -(bound + 1), kMin, kMax, 0};
        for (const int32_t v : values) {
            for (const int block : {0, 7, 15}) {
                for (const int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 31, 63}) {
                    SCOPED_TRACE(::testing::Message() << "bound=" << bound << " v=" << v << " block=" << block
                                                      << " slot=" << slot);
                    poly a;
                    // Background values well inside the bound, either sign.
                    for (int32_t& c : a.coeffs) {
                        c = static_cast<int32_t>(rng() % static_cast<uint32_t>(bound)) * ((rng() & 1) ? 1 : -1);
                    }
                    const int pos = block * 64 + slot;
                    a.coeffs[pos] = v;
                    const int64_t mag = v < 0 ? -int64_t{v} : int64_t{v};
                    const int32_t expected = mag >= bound ? -1 : 0;
                    ASSERT_EQ(table().check_norm(&a, bound), expected);
                    ASSERT_EQ(poly_check_norm(&a, bound), expected);
                    // The blocks around it hold no offender.
                    a.coeffs[pos] = 0;
                    ASSERT_EQ(table().check_norm(&a, bound), 0);
                }
            }
        }
    }
}

// The hint mask: bit k set iff a[k] != 0, for rows with no, one and every
// coefficient set, each single place set to the extremes of int32_t and to
// +-1, and random sparse rows.
class NonzeroMaskTable : public test::AnyTable {};
TAMOK_TEST_ALL_TABLES(NonzeroMaskTable);

TEST_P(NonzeroMaskTable, MatchesTheDefinition) {
    const auto model = [](const int32_t* a) {
        uint64_t m = 0;
        for (int k = 0; k < 64; ++k) m |= static_cast<uint64_t>(a[k] != 0) << k;
        return m;
    };
    int32_t a[64] = {};
    EXPECT_EQ(table().nonzero_mask64(a), 0u);
    for (const int32_t v : {1, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        for (int k = 0; k < 64; ++k) {
            a[k] = v;
            ASSERT_EQ(table().nonzero_mask64(a), uint64_t{1} << k) << "v=" << v << " k=" << k;
            a[k] = 0;
        }
    }
    for (int32_t& c : a) c = -7;
    EXPECT_EQ(table().nonzero_mask64(a), ~uint64_t{0});
    std::mt19937 rng(64);
    for (int trial = 0; trial < 200; ++trial) {
        for (int32_t& c : a) c = rng() % 5 == 0 ? static_cast<int32_t>(rng()) | 1 : 0;
        ASSERT_EQ(table().nonzero_mask64(a), model(a)) << "trial " << trial;
    }
}

}  // namespace
}  // namespace tamok
