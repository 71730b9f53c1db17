// SPDX-License-Identifier: Apache-2.0 OR MIT
// Power2round of the rounded product into packed t0/t1, key generation's
// whole rounding pass, and the packed w1.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "arith/ring_ops.h"
#include "encode/ring_pack.h"
#include "encode/rounding.h"

namespace tamok::TAMOK_SET_NS {
namespace {

// Checks the ring-level rounding and packing routines by unpacking the bytes they write, or by
// comparing those bytes with a slower sequence of steps. Hand-picked ties and range ends pin down
// the rounding direction and the wrap of a value one too large for its field, while random inputs
// are held to the identity low + high * 2^shift = input, modulo P or Q. Unpacking yields signed
// values, so expected high parts are written as their signed equivalent modulo the field width.
constexpr int D = TAMOK_SIGN_D;
constexpr int L = TAMOK_SIGN_LOG_GAMMA2;

struct Split {
    // Low and high parts as read back from the bytes. t1 is therefore the signed residue modulo
    // 2^T1_BITS, not the non-negative quotient that was packed.
    ring t0, t1;
};

Split split_and_unpack(const ring& b) {
    // A row of 1024 coefficients at w bits each takes 1024 * w / 8 = 128 * w bytes.
    std::vector<uint8_t> t0(TAMOK_K * 128u * D), t1(TAMOK_K * 128u * TAMOK_SIGN_T1_BITS);
    ring_power2round_and_pack(t0.data(), t1.data(), &b);
    Split s;
    ring_unpack(&s.t0, t0.data(), D);
    ring_unpack(&s.t1, t1.data(), TAMOK_SIGN_T1_BITS);
    return s;
}

// Returns w1 as the signed residue of its W1_BITS field, so a quotient of 2^(W1_BITS - 1) or more
// comes back negative.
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
    // The split is t1 = floor((b + half) / 2^D), t0 = b - t1 * 2^D. For b = half that gives t1 = 1
    // and t0 = half - 2 * half = -half, the lowest value a D-bit field holds.
    const Case cases[] = {
        {TAMOK_SIGN_P - 1, -1, 0},                 // t1 = P / 2^D = 2^T1_BITS wraps to 0
        {TAMOK_SIGN_P - half - 1, half - 1, -1},   // t1 = 2^T1_BITS - 1
        {0, 0, 0},
        {half, -half, 1},                          // tie rounds up
        {half - 1, half - 1, 0},
        {(1 << (TAMOK_SIGN_T1_BITS - 1)) << D, 0, -(1 << (TAMOK_SIGN_T1_BITS - 1))},
    };
    ring b{};
    // The same cases go into every row, spaced out among zeros, so a wrong row offset in the
    // packed buffers shows up as well.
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
    // A zero coefficient is stored as 2^(w-1) - 1, which at width 8 is 127, or 0x7F.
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
            // P is a power of two, so P - 1 masks a value modulo P. The sum needs this because the
            // unpacked t1 may differ from the true quotient by 2^T1_BITS, which becomes exactly P
            // once shifted by D.
            const uint32_t pm = static_cast<uint32_t>(TAMOK_SIGN_P) - 1;
            ASSERT_EQ(s.t0.x[j].coeffs[i], r0.coeffs[i]);
            ASSERT_EQ(static_cast<uint32_t>(b.x[j].coeffs[i]) & pm,
                      (static_cast<uint32_t>(s.t0.x[j].coeffs[i]) + (static_cast<uint32_t>(s.t1.x[j].coeffs[i]) << D)) & pm);
        }
    }
}

// The one pass (on the table this CPU runs) gives the bytes of its steps:
// round_xtoy, the error packed at ETA_BITS, the packed power2round; over the
// product's range with its ends and rounding ties, and over wider inputs.
TEST(RingRoundSplit, BytesOfTheSteps) {
    constexpr int kShift = TAMOK_SIGN_ETA_BITS;
    std::mt19937 rng(31);
    for (const int32_t lim : {int32_t{1} << 23, int32_t{1} << 30}) {
        SCOPED_TRACE(lim);
        std::uniform_int_distribution<int32_t> d(-lim, lim - 1);
        ring as;
        for (auto& p : as.x)
            for (auto& c : p.coeffs) c = d(rng);
        for (int j = 0; j < TAMOK_K; ++j) {
            int32_t* c = as.x[j].coeffs;
            c[0] = -(1 << 23), c[1] = (1 << 23) - 1, c[2] = 0, c[3] = -1;
            // Halfway points of the first rounding: 3 * 2^(kShift-1) is one and a half steps, an
            // exact tie in row 0 and j above it in later rows; -2^(kShift-1) is the tie just below
            // zero.
            c[4] = (3 << (kShift - 1)) + j, c[5] = -(1 << (kShift - 1));
            c[TAMOK_N - 1] = (1 << 23) - 1 - j;  // the last group reaches the end of each output
        }
        const size_t e_len = TAMOK_K * 128u * kShift, t0_len = TAMOK_K * 128u * D,
                     t1_len = TAMOK_K * 128u * TAMOK_SIGN_T1_BITS;
        std::vector<uint8_t> want_e(e_len), want_t0(t0_len), want_t1(t1_len);
        ring b, e;
        ring_round_xtoy(&b, &as, TAMOK_SIGN_LOG_Q, TAMOK_SIGN_LOG_P);
        ring_shift_and_sub(&e, &as, &b, kShift);
        ring_pack(want_e.data(), &e, kShift);
        ring_power2round_and_pack(want_t0.data(), want_t1.data(), &b);

        // One buffer with guard bytes after each output.
        constexpr size_t kGuard = 16;
        // The outputs share one allocation, so a write slightly past any of them changes a 0xA5
        // guard byte instead of going unnoticed.
        std::vector<uint8_t> out(e_len + t0_len + t1_len + 3 * kGuard, 0xA5);
        uint8_t* got_e = out.data();
        uint8_t* got_t0 = got_e + e_len + kGuard;
        uint8_t* got_t1 = got_t0 + t0_len + kGuard;
        ring_round_split_and_pack(got_e, got_t0, got_t1, &as);
        EXPECT_EQ(std::vector<uint8_t>(got_e, got_e + e_len), want_e);
        EXPECT_EQ(std::vector<uint8_t>(got_t0, got_t0 + t0_len), want_t0);
        EXPECT_EQ(std::vector<uint8_t>(got_t1, got_t1 + t1_len), want_t1);
        for (const uint8_t* g : {got_e + e_len, got_t0 + t0_len, got_t1 + t1_len})
            EXPECT_EQ(std::vector<uint8_t>(g, g + kGuard), std::vector<uint8_t>(kGuard, 0xA5));
    }
}

TEST(RingW1, EdgeValues) {
    const int32_t top = 1 << (22 - L);
    struct Case {
        int32_t w, w1;
    };
    // w1 is floor((w + 2^L) / 2^(L+1)), so ties go up: 3 * 2^L gives 4 / 2 = 2, and -2^L gives 0.
    // Both ends of the range meet at -top, since the largest w rounds to +top, which does not fit
    // the signed field.
    const Case cases[] = {{TAMOK_SIGN_Q / 2 - 1, -top},  // w1 = 2^(22-L) wraps
                          {-TAMOK_SIGN_Q / 2, -top},
                          {1 << L, 1},
                          {(1 << L) - 1, 0},
                          {-(1 << L), 0},
                          {-(1 << L) - 1, -1},
                          {0, 0},
                          {3 << L, 2}};
    ring w{};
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
            // The remainder operator keeps the sign of r1, hence the second reduction into [0, m);
            // the next line moves the upper half below zero. With m = 8, r1 = 4 becomes -4, and r1
            // = -3 becomes 5, then -3 again.
            int32_t reduced = ((r1.coeffs[i] % m) + m) % m;
            if (reduced >= m / 2) reduced -= m;
            const int32_t g = got.x[j].coeffs[i];
            ASSERT_EQ(g, reduced);
            ASSERT_GE(g, -(1 << (22 - L)));
            ASSERT_LE(g, (1 << (22 - L)) - 1);
            // A wrap of w1 by m changes the shifted term by m * 2^(L+1), a multiple of Q, so the
            // identity holds only under this mask. Unsigned arithmetic keeps the shift of a
            // negative g well defined.
            const uint32_t qm = static_cast<uint32_t>(TAMOK_SIGN_Q) - 1;
            ASSERT_EQ(static_cast<uint32_t>(w.x[j].coeffs[i]) & qm,
                      (static_cast<uint32_t>(r0.coeffs[i]) + (static_cast<uint32_t>(g) << (L + 1))) & qm);
        }
    }
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
