// SPDX-License-Identifier: Apache-2.0 OR MIT
// Power2round of the rounded product into packed t0/t1, and the packed w1.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encode/ring_pack.h"
#include "encode/rounding.h"

namespace tamok::TAMOK_SET_NS {
namespace {

// Checks the ring functions that round and pack in one call by unpacking their bytes and looking
// at the coefficients. Two helpers do the unpacking, and the tests then use hand-picked edge
// values as well as random rings compared with poly_power2round. Unpacking returns a centred
// signed value, so a high part that is too large for its width comes back reduced modulo 2^width,
// and the expected values allow for that.
constexpr int D = TAMOK_SIGN_D;
constexpr int L = TAMOK_SIGN_LOG_GAMMA2;

struct Split {
    ring t0, t1;
};

// Both buffers hold the polys back to back at 128 * width bytes each. The t1 returned is the high
// part modulo 2^T1_BITS, centred around zero, so 2^T1_BITS - 1 reads as -1.
Split split_and_unpack(const ring& b) {
    std::vector<uint8_t> t0(TAMOK_K * 128u * D), t1(TAMOK_K * 128u * TAMOK_SIGN_T1_BITS);
    ring_power2round_and_pack(t0.data(), t1.data(), &b);
    Split s;
    ring_unpack(&s.t0, t0.data(), D);
    ring_unpack(&s.t1, t1.data(), TAMOK_SIGN_T1_BITS);
    return s;
}

ring unpack_w1(const ring& w) {
    std::vector<uint8_t> bytes(TAMOK_K * 128u * TAMOK_SIGN_W1_BITS);
    ring_w1(bytes.data(), &w);
    ring r;
    ring_unpack(&r, bytes.data(), TAMOK_SIGN_W1_BITS);
    return r;
}

TEST(RingPower2round, EdgeValues) {
    struct Case {
        int32_t b, t0, t1_unpacked;
    };
    const int32_t half = 1 << (D - 1);
    // Each b splits as t1 * 2^D + t0 with t0 in [-half, half - 1]. For b = half this gives t1 = 1
    // and t0 = -half, while half - 1 stays at t1 = 0.
    const Case cases[] = {
        {TAMOK_SIGN_P - 1, -1, 0},                 // t1 = P / 2^D = 2^T1_BITS wraps to 0
        {TAMOK_SIGN_P - half - 1, half - 1, -1},   // t1 = 2^T1_BITS - 1
        {0, 0, 0},
        {half, -half, 1},                          // tie rounds up
        {half - 1, half - 1, 0},
        {(1 << (TAMOK_SIGN_T1_BITS - 1)) << D, 0, -(1 << (TAMOK_SIGN_T1_BITS - 1))},
    };
    ring b{};
    for (int j = 0; j < TAMOK_K; ++j)
        for (size_t i = 0; i < std::size(cases); ++i) b.x[j].coeffs[i * 3 + 1] = cases[i].b;
    const Split s = split_and_unpack(b);
    for (int j = 0; j < TAMOK_K; ++j) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].b);
            EXPECT_EQ(s.t0.x[j].coeffs[i * 3 + 1], cases[i].t0);
            EXPECT_EQ(s.t1.x[j].coeffs[i * 3 + 1], cases[i].t1_unpacked);
        }
    }
}

TEST(RingPower2round, ZeroGivesZeroPatternForT1) {
    ring b{};
    std::vector<uint8_t> t0(TAMOK_K * 128u * D), t1(TAMOK_K * 128u * TAMOK_SIGN_T1_BITS);
    ring_power2round_and_pack(t0.data(), t1.data(), &b);
    ring z{};
    std::vector<uint8_t> zero_pattern(t1.size());
    ring_pack(zero_pattern.data(), &z, TAMOK_SIGN_T1_BITS);
    EXPECT_EQ(t1, zero_pattern);
    // A coefficient a is stored as 2^(w-1) - 1 - a, so zero at width 8 becomes 127, or 0x7F.
    if (TAMOK_SIGN_T1_BITS == 8) {
        for (uint8_t x : t1) ASSERT_EQ(x, 0x7F);
    }
}

TEST(RingPower2round, IdentityOnRandomInputs) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int32_t> d(0, TAMOK_SIGN_P - 1);
    ring b;
    for (auto& p : b.x)
        for (auto& c : p.coeffs) c = d(rng);
    const Split s = split_and_unpack(b);
    for (int j = 0; j < TAMOK_K; ++j) {
        poly r0, r1;
        poly_power2round(&r0, &r1, &b.x[j], D);
        for (int i = 0; i < TAMOK_N; ++i) {
            // P is a power of two, so the mask reduces modulo P. A wrapped t1 is off by 2^T1_BITS,
            // which the shift by D turns into exactly P, and the mask removes it. Unsigned
            // arithmetic keeps the shift of a negative t1 well defined.
            const uint32_t pm = static_cast<uint32_t>(TAMOK_SIGN_P) - 1;
            ASSERT_EQ(s.t0.x[j].coeffs[i], r0.coeffs[i]);
            ASSERT_EQ(static_cast<uint32_t>(b.x[j].coeffs[i]) & pm,
                      (static_cast<uint32_t>(s.t0.x[j].coeffs[i]) + (static_cast<uint32_t>(s.t1.x[j].coeffs[i]) << D)) & pm);
        }
    }
}

TEST(RingW1, EdgeValues) {
    // One past the largest value that W1_BITS can hold after centring, so a high part of top reads
    // back as -top.
    const int32_t top = 1 << (22 - L);
    struct Case {
        int32_t w, w1;
    };
    const Case cases[] = {{TAMOK_SIGN_Q / 2 - 1, -top},  // w1 = 2^(22-L) wraps
                          {-TAMOK_SIGN_Q / 2, -top},
                          {1 << L, 1},
                          {(1 << L) - 1, 0},
                          {-(1 << L), 0},
                          {-(1 << L) - 1, -1},
                          {0, 0},
                          {3 << L, 2}};
    ring w{};
    // A stride of 5 puts the eight cases at eight different places modulo 8, so each starts at its
    // own offset in a packed group.
    for (int j = 0; j < TAMOK_K; ++j)
        for (size_t i = 0; i < std::size(cases); ++i) w.x[j].coeffs[i * 5] = cases[i].w;
    const ring r = unpack_w1(w);
    for (int j = 0; j < TAMOK_K; ++j)
        for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(r.x[j].coeffs[i * 5], cases[i].w1) << cases[i].w;
}

TEST(RingW1, IdentityOnRandomInputs) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> d(-TAMOK_SIGN_Q / 2, TAMOK_SIGN_Q / 2 - 1);
    ring w;
    for (auto& p : w.x)
        for (auto& c : p.coeffs) c = d(rng);
    const ring got = unpack_w1(w);
    const int32_t m = 1 << TAMOK_SIGN_W1_BITS;
    for (int j = 0; j < TAMOK_K; ++j) {
        poly r0, r1;
        poly_power2round(&r0, &r1, &w.x[j], L + 1);
        for (int i = 0; i < TAMOK_N; ++i) {
            // The remainder of a negative number is negative in C++, hence the added m. The next
            // line centres the result: m / 2 becomes -m / 2, as unpacking does.
            int32_t reduced = ((r1.coeffs[i] % m) + m) % m;
            if (reduced >= m / 2) reduced -= m;
            const int32_t g = got.x[j].coeffs[i];
            ASSERT_EQ(g, reduced);
            ASSERT_GE(g, -(1 << (22 - L)));
            ASSERT_LE(g, (1 << (22 - L)) - 1);
            // Wrapping w1 by m changes the rebuilt value by m * 2^(L+1) = Q, so the identity holds
            // modulo Q only.
            const uint32_t qm = static_cast<uint32_t>(TAMOK_SIGN_Q) - 1;
            ASSERT_EQ(static_cast<uint32_t>(w.x[j].coeffs[i]) & qm,
                      (static_cast<uint32_t>(r0.coeffs[i]) + (static_cast<uint32_t>(g) << (L + 1))) & qm);
        }
    }
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
