// SPDX-License-Identifier: Apache-2.0 OR MIT
// Power2round against its examples and against floor division; key
// generation's one-pass rounding on every table against the steps it fuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "arith/polyops.h"
#include "encode/pack.h"
#include "encode/rounding.h"
#include "native/api.h"
#include "tests/native/backends.h"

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

// round_split against round_xtoy, the subtraction and power2round one by
// one, for the sets' rows (log_q 24) and the ends of the domain, with e as
// its own array and over x.
class RoundSplit : public test::AnyTable {};
TAMOK_TEST_ALL_TABLES(RoundSplit);

TEST_P(RoundSplit, MatchesTheSteps) {
    struct Row {
        int32_t log_q, log_p, d;
    };
    const Row rows[] = {{24, 21, 11}, {24, 22, 13}, {24, 22, 14}, {2, 1, 1}, {31, 30, 30}, {31, 1, 1}, {24, 3, 2}};
    std::mt19937_64 rng(29);
    std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "log_q " << r.log_q << " log_p " << r.log_p << " d " << r.d);
        const int32_t s = r.log_q - r.log_p;
        poly x;
        for (int32_t& c : x.coeffs) c = any(rng);
        // The product's range and the ends of int32; then the ties of the
        // rounding (odd multiples of 2^(s-1)) and of power2round (b near odd
        // multiples of 2^(d-1), and at the top of its range).
        const uint32_t edges[] = {0u, 1u, ~0u, 1u << 23, 0u - (1u << 23), (1u << 23) - 1u, 0x7FFFFFFFu, 0x80000000u};
        int i = 0;
        for (uint32_t v : edges) x.coeffs[i++] = static_cast<int32_t>(v);
        const uint32_t b_top = (1u << r.log_p) - 1u;
        const uint32_t bs[] = {1u << (r.d - 1), (1u << (r.d - 1)) - 1u, 3u << (r.d - 1), b_top, b_top - (1u << (r.d - 1))};
        for (uint32_t b : bs) {
            for (uint32_t off : {0u - (1u << (s - 1)), (1u << (s - 1)) - 1u, 0u}) {
                x.coeffs[i++] = static_cast<int32_t>((b << s) + off);
            }
        }
        poly want_e, want_t0, want_t1, b;
        poly_round_xtoy(&b, &x, r.log_q, r.log_p);
        for (int k = 0; k < TAMOK_N; ++k) {
            want_e.coeffs[k] = static_cast<int32_t>(static_cast<uint32_t>(x.coeffs[k]) -
                                                    (static_cast<uint32_t>(b.coeffs[k]) << s));
        }
        poly_power2round(&want_t0, &want_t1, &b, r.d);

        poly e, t0, t1;
        table().round_split(&e, &t0, &t1, &x, r.log_q, r.log_p, r.d);
        for (int k = 0; k < TAMOK_N; ++k) {
            ASSERT_EQ(e.coeffs[k], want_e.coeffs[k]) << "e at " << k << ", x " << x.coeffs[k];
            ASSERT_EQ(t0.coeffs[k], want_t0.coeffs[k]) << "t0 at " << k << ", x " << x.coeffs[k];
            ASSERT_EQ(t1.coeffs[k], want_t1.coeffs[k]) << "t1 at " << k << ", x " << x.coeffs[k];
        }
        poly in_place = x;
        table().round_split(&in_place, &t0, &t1, &in_place, r.log_q, r.log_p, r.d);
        ASSERT_EQ(std::memcmp(&in_place, &want_e, sizeof in_place), 0);
        ASSERT_EQ(std::memcmp(&t1, &want_t1, sizeof t1), 0);
    }
}

// round_split_pack against round_split and the packers (the reference the
// portable table leaves to its caller): the sets' rows and the ends of the
// widths it may take, fields at every value, no byte beyond each output; a
// table that declines a row writes nothing.
class RoundSplitPack : public test::FastTable {};
TAMOK_TEST_FAST_TABLES(RoundSplitPack);

TEST_P(RoundSplitPack, MatchesSplitAndPackers) {
    struct Row {
        int32_t log_q, log_p, d;
    };
    const Row rows[] = {{24, 21, 11}, {24, 22, 13}, {24, 22, 14}, {4, 2, 1},   {16, 14, 2},
                        {30, 16, 2},  {30, 28, 14}, {24, 11, 5},  {31, 30, 15}, {24, 23, 16}};
    std::mt19937_64 rng(41);
    std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    constexpr uint8_t kFill = 0xC3;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "log_q " << r.log_q << " log_p " << r.log_p << " d " << r.d);
        const auto we = static_cast<uint32_t>(r.log_q - r.log_p), w0 = static_cast<uint32_t>(r.d),
                   w1 = static_cast<uint32_t>(r.log_p - r.d);
        poly x;
        for (int32_t& c : x.coeffs) c = any(rng);
        // A run over every b of the low bits, with both ends of each field.
        for (int i = 0; i < 256; ++i) {
            x.coeffs[TAMOK_N - 256 + i] = static_cast<int32_t>((static_cast<uint32_t>(i) * 0x9E3779B1u) << we);
        }
        poly e, lo, hi;
        native::portable().round_split(&e, &lo, &hi, &x, r.log_q, r.log_p, r.d);
        const auto len = [](uint32_t w) { return size_t{128} * w; };
        std::vector<uint8_t> want_e(len(we)), want_t0(len(w0)), want_t1(len(w1));
        poly_pack(want_e.data(), &e, we);
        poly_pack(want_t0.data(), &lo, w0);
        poly_pack(want_t1.data(), &hi, w1);

        constexpr size_t kGuard = 32;
        std::vector<uint8_t> got_e(len(we) + kGuard, kFill), got_t0(len(w0) + kGuard, kFill),
            got_t1(len(w1) + kGuard, kFill);
        const poly kept = x;
        if (!fast().round_split_pack(got_e.data(), got_t0.data(), got_t1.data(), &x, r.log_q, r.log_p, r.d)) {
            for (const auto* v : {&got_e, &got_t0, &got_t1}) {
                EXPECT_EQ(*v, std::vector<uint8_t>(v->size(), kFill)) << "declined, yet wrote";
            }
            continue;
        }
        EXPECT_EQ(std::memcmp(&x, &kept, sizeof x), 0) << "x is an input";
        const auto body = [](const std::vector<uint8_t>& v, size_t n) {
            return std::vector<uint8_t>(v.data(), v.data() + n);
        };
        const auto tail = [](const std::vector<uint8_t>& v, size_t n) {
            return std::vector<uint8_t>(v.data() + n, v.data() + v.size());
        };
        EXPECT_EQ(body(got_e, len(we)), want_e);
        EXPECT_EQ(body(got_t0, len(w0)), want_t0);
        EXPECT_EQ(body(got_t1, len(w1)), want_t1);
        const std::vector<uint8_t> guard(kGuard, kFill);
        EXPECT_EQ(tail(got_e, len(we)), guard);
        EXPECT_EQ(tail(got_t0, len(w0)), guard);
        EXPECT_EQ(tail(got_t1, len(w1)), guard);
    }
}

}  // namespace
}  // namespace tamok
