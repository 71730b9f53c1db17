// SPDX-License-Identifier: Apache-2.0 OR MIT
// Rounding and rounding error of a ring, as key generation uses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "arith/ring_ops.h"
#include "arith/ring_testing.h"
#include "tests/arith/ref.h"

namespace tamok::TAMOK_SET_NS {
namespace {

using test::N;
constexpr int K = TAMOK_K;
// Rounding takes X-bit values to Y bits, so S is the number of low bits dropped; h below needs S
// >= 1.
constexpr int X = TAMOK_SIGN_LOG_Q, Y = TAMOK_SIGN_LOG_P, S = X - Y;

TEST(RingOps, RoundThenShiftAndSubReconstructs) {
    std::mt19937_64 rng(61);
    auto t = std::make_unique<ring>();
    for (int j = 0; j < K; ++j) t->x[j] = test::random_poly(rng, -(1 << 23), (1 << 23) - 1);
    // Pinned inputs: a small negative value, then both ends of the signed 24-bit range.
    t->x[0].coeffs[0] = -5;
    t->x[0].coeffs[1] = -(1 << 23);
    t->x[K - 1].coeffs[N - 1] = (1 << 23) - 1;
    auto b = std::make_unique<ring>(), e = std::make_unique<ring>();
    ring_round_xtoy(b.get(), t.get(), X, Y);
    ring_shift_and_sub(e.get(), t.get(), b.get(), S);
    const int64_t h = int64_t{1} << (S - 1);
    for (int j = 0; j < K; ++j) {
        for (int i = 0; i < N; ++i) {
            const int64_t tv = t->x[j].coeffs[i], bv = b->x[j].coeffs[i], ev = e->x[j].coeffs[i];
            ASSERT_TRUE(bv >= 0 && bv < (int64_t{1} << Y));
            // b << s plus e gives t back modulo 2^32.
            ASSERT_EQ(static_cast<int32_t>(static_cast<uint32_t>(bv << S) + static_cast<uint32_t>(ev)), tv);
            // The low s bits of e are the rounding error's two's complement.
            const int64_t err = tv - (int64_t{1} << S) * ((tv + h - test::modp(tv + h, 2 * h)) / (2 * h));
            ASSERT_TRUE(err >= -h && err < h);
            // b is reduced to [0, 2^Y), so e can differ from err by a multiple of 2^X; only the
            // low bits can be compared.
            ASSERT_EQ(test::modp(ev, 2 * h), test::modp(err, 2 * h));
        }
    }
    // -5 rounds to -1, stored as 2^22 - 1; e is then -5 - 4 * 4194303.
    if (S == 2) {
        EXPECT_EQ(b->x[0].coeffs[0], 4194303);
        EXPECT_EQ(e->x[0].coeffs[0], -16777217);
    }
}

TEST(RingOps, ShiftEachPoly) {
    std::mt19937_64 rng(62);
    auto a = std::make_unique<ring>();
    for (int j = 0; j < K; ++j) a->x[j] = test::random_poly(rng, INT32_MIN, INT32_MAX);
    a->x[K - 1].coeffs[0] = INT32_MAX;
    // The shift works in place, so the expected values need a copy of the input.
    const auto orig = std::make_unique<ring>(*a);
    // High bits fall off here: the expected product is taken unsigned, where wrapping modulo 2^32
    // is defined, unlike signed overflow.
    ring_shift(a.get(), TAMOK_SIGN_D + S);
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < N; ++i)
            ASSERT_EQ(a->x[j].coeffs[i],
                      static_cast<int32_t>(static_cast<uint32_t>(orig->x[j].coeffs[i]) * (1u << (TAMOK_SIGN_D + S))));
    // A count of zero must be the identity, even for full-width coefficients.
    auto z = std::make_unique<ring>(*orig);
    ring_shift(z.get(), 0);
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < N; ++i) ASSERT_EQ(z->x[j].coeffs[i], orig->x[j].coeffs[i]);
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
