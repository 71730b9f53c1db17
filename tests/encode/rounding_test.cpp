// SPDX-License-Identifier: Apache-2.0 OR MIT
// Power2round against its examples and against floor division.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "encode/rounding.h"

namespace tamok {
namespace {

// Checks that poly_power2round splits r into r1 * 2^d + r0 with r0 in [-2^(d-1), 2^(d-1) - 1].
// Fixed cases at d = 14 pin ties and negative values, random ones are compared with 64-bit floor
// division, and the ends of int32_t are held only to the range of r0 and the sum modulo 2^32. Ties
// round up: 8192 gives r1 = 1 and r0 = -8192, while 8191 stays whole in r0.
TEST(Power2round, ExamplesAtD14) {
    struct Case {
        int32_t r, r0, r1;
    };
    const Case cases[] = {{8192, -8192, 1},  {-8192, -8192, 0}, {-8193, 8191, -1},
                          {24575, 8191, 1},  {4194303, -1, 256}, {0, 0, 0},
                          {8191, 8191, 0},   {-1, -1, 0}};
    poly r{};
    for (size_t i = 0; i < std::size(cases); ++i) r.coeffs[i] = cases[i].r;
    poly r0, r1;
    poly_power2round(&r0, &r1, &r, 14);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].r);
        EXPECT_EQ(r0.coeffs[i], cases[i].r0);
        EXPECT_EQ(r1.coeffs[i], cases[i].r1);
    }
}

// Division in C++ truncates towards zero, so one is taken off when a remainder is left and the
// signs differ: floor_div(-1, 4) is 0 - 1 = -1, but floor_div(-8, 4) stays -2.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// For |r| well inside int32_t: r1 = floor((r + 2^(d-1)) / 2^d), r0 = r - r1 * 2^d,
// computed in int64_t.
TEST(Power2round, MatchesFloorDivisionForEveryD) {
    std::mt19937_64 rng(11);
    // The half step is at most 2^29, so r + 2^(d-1) stays below 2^31 and nothing wraps here.
    std::uniform_int_distribution<int32_t> dist(-(1 << 30), (1 << 30) - 1);
    for (int32_t d = 1; d <= 30; ++d) {
        SCOPED_TRACE(d);
        poly r;
        for (int i = 0; i < TAMOK_N; ++i) r.coeffs[i] = dist(rng);
        // Ties and their neighbours.
        r.coeffs[0] = int32_t{1} << (d - 1);
        r.coeffs[1] = -(int32_t{1} << (d - 1));
        r.coeffs[2] = (int32_t{1} << (d - 1)) - 1;
        r.coeffs[3] = -(int32_t{1} << (d - 1)) - 1;
        poly r0, r1;
        poly_power2round(&r0, &r1, &r, d);
        const int64_t p = int64_t{1} << d;
        for (int i = 0; i < TAMOK_N; ++i) {
            const int64_t x = r.coeffs[i];
            const int64_t e1 = floor_div(x + p / 2, p);
            ASSERT_EQ(r1.coeffs[i], e1) << x;
            ASSERT_EQ(r0.coeffs[i], x - e1 * p) << x;
        }
    }
}

// Outside that range the split wraps modulo 2^32 and stays defined.
TEST(Power2round, ExtremeInputsWrap) {
    poly r{};
    r.coeffs[0] = std::numeric_limits<int32_t>::max();
    r.coeffs[1] = std::numeric_limits<int32_t>::min();
    poly r0, r1;
    poly_power2round(&r0, &r1, &r, 14);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(r0.coeffs[i], -8192);
        EXPECT_LE(r0.coeffs[i], 8191);
        // Unsigned arithmetic lets either sign of r1 pass: the maximum gives r0 = -1 and r1 =
        // 131072 or -131072, and both shift to 2^31.
        EXPECT_EQ(static_cast<uint32_t>(r0.coeffs[i]) + (static_cast<uint32_t>(r1.coeffs[i]) << 14),
                  static_cast<uint32_t>(r.coeffs[i]));
    }
}

}  // namespace
}  // namespace tamok
