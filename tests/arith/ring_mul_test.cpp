// SPDX-License-Identifier: Apache-2.0 OR MIT
// Ring products against a schoolbook model of Z[x, y]/(x^1024 + 1, y^K - (x + 2)).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "arith/ring_mul.h"
#include "arith/ring_testing.h"
#include "tests/arith/ref.h"

namespace tamok::TAMOK_SET_NS {
namespace {

using test::N;
constexpr int K = TAMOK_K;

using Model = std::vector<std::vector<uint32_t>>;  // K rows of N coefficients, modulo 2^32

// The full product in Z[x, y] (y-degree up to 2K - 2), then y^(K+j) replaced by
// (x + 2) y^j from the top degree down. Everything modulo 2^32.
Model schoolbook(const ring& a, const ring& b) {
    Model full(2 * K - 1, std::vector<uint32_t>(N, 0));
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) test::negacyclic_acc_u32(full[static_cast<size_t>(i + j)], a.x[i], b.x[j]);
    for (int d = 2 * K - 2; d >= K; --d) {
        auto& hi = full[static_cast<size_t>(d)];
        auto& lo = full[static_cast<size_t>(d - K)];
        for (int c = 0; c < N; ++c) {  // lo += (x + 2) hi
            lo[static_cast<size_t>(c)] += 2 * hi[static_cast<size_t>(c)];
            if (c + 1 < N) lo[static_cast<size_t>(c + 1)] += hi[static_cast<size_t>(c)];
            else lo[0] -= hi[static_cast<size_t>(c)];
        }
    }
    full.resize(K);
    return full;
}

int32_t centred24(uint32_t v) { return static_cast<int32_t>((v + (1u << 23)) & 0xFFFFFFu) - (1 << 23); }

void expect_matches_mod_2_24(const ring& r, const Model& m) {
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < N; ++i)
            ASSERT_EQ(r.x[j].coeffs[i], centred24(m[static_cast<size_t>(j)][static_cast<size_t>(i)]))
                << "poly " << j << " coeff " << i;
}

std::unique_ptr<ring> random_ring(std::mt19937_64& rng, int32_t lo, int32_t hi) {
    auto r = std::make_unique<ring>();
    for (int j = 0; j < K; ++j) r->x[j] = test::random_poly(rng, lo, hi);
    return r;
}

std::unique_ptr<ring> y_power(int e) {
    auto r = std::make_unique<ring>();
    r->x[e].coeffs[0] = 1;
    return r;
}

bool same(const ring& a, const ring& b) {
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < N; ++i)
            if (a.x[j].coeffs[i] != b.x[j].coeffs[i]) return false;
    return true;
}

TEST(RingMul, ExactnessBoundHolds) {
    EXPECT_LE(TAMOK_RING_MUL_MAX_COEFF, (p1p2 - 3) / 2);
}

TEST(RingMul, TwoPrimeProductMatchesSchoolbook) {
    std::mt19937_64 rng(21 + K);
    for (int iter = 0; iter < 2; ++iter) {
        const auto a = random_ring(rng, -(1 << 23), (1 << 23) - 1);
        const auto b = random_ring(rng, -(1 << 21) + 1, (1 << 21) - 1);
        const ring a0 = *a, b0 = *b;
        auto r = std::make_unique<ring>();
        ring_mul32x2(r.get(), a.get(), b.get());
        EXPECT_TRUE(same(*a, a0) && same(*b, b0)) << "operands modified";
        expect_matches_mod_2_24(*r, schoolbook(*a, *b));
        auto rc = std::make_unique<ring>();  // commutative
        ring_mul32x2(rc.get(), b.get(), a.get());
        EXPECT_TRUE(same(*r, *rc));
    }
}

// Every coefficient at the largest magnitude the scheme multiplies: the
// integer coefficients reach the exactness bound's order.
TEST(RingMul, TwoPrimeProductExtremeOperands) {
    std::mt19937_64 rng(31);
    auto a = std::make_unique<ring>(), b = std::make_unique<ring>(), c = std::make_unique<ring>();
    for (int j = 0; j < K; ++j) {
        a->x[j] = test::constant_poly(-(1 << 23));
        b->x[j] = test::constant_poly(-(1 << 21) + 1);
        for (int32_t& v : c->x[j].coeffs) v = (rng() & 1) ? (1 << 21) - 1 : -(1 << 21) + 1;
    }
    for (const ring* y : {b.get(), c.get()}) {
        auto r = std::make_unique<ring>();
        ring_mul32x2(r.get(), a.get(), y);
        expect_matches_mod_2_24(*r, schoolbook(*a, *y));
    }
}

TEST(RingMul, PowersOfY) {
    if (K == 1) GTEST_SKIP() << "no second variable for K = 1";
    auto r = std::make_unique<ring>();
    ring_mul32x2(r.get(), y_power(1).get(), y_power(K - 1).get());
    auto want = std::make_unique<ring>();  // y^K = x + 2
    want->x[0].coeffs[0] = 2;
    want->x[0].coeffs[1] = 1;
    EXPECT_TRUE(same(*r, *want));
    if (K == 5) {
        ring_mul32x2(r.get(), y_power(4).get(), y_power(4).get());
        auto want3 = std::make_unique<ring>();  // y^8 = (x + 2) y^3
        want3->x[3].coeffs[0] = 2;
        want3->x[3].coeffs[1] = 1;
        EXPECT_TRUE(same(*r, *want3));
    }
}

struct Prime {
    int32_t p, pinv, scale;
    const int32_t* zetas;
};
const Prime kPrimes[] = {
    {TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1},
    {TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2},
};

// Short operands keep the product exact modulo one prime. The first operand is
// twisted by each call: polys 1..K-1 of its transform get multiplied by that of
// x + 2, so a second call computes a' b with a'[j] = (x + 2) a[j] for j >= 1.
TEST(RingMul, SinglePrimeProductAndTwistSideEffect) {
    for (const Prime& pr : kPrimes) {
        std::mt19937_64 rng(41);
        const auto a = random_ring(rng, -64, 63), b = random_ring(rng, -64, 63);
        auto ah = std::make_unique<ring>(*a), bh = std::make_unique<ring>(*b);
        auto r = std::make_unique<ring>();
        ring_mul32(r->x, ah->x, bh->x, K, pr.p, pr.pinv, pr.scale, pr.zetas);
        expect_matches_mod_2_24(*r, schoolbook(*a, *b));
        for (int j = 0; j < K; ++j)
            for (int32_t v : r->x[j].coeffs) ASSERT_TRUE(v >= -(pr.p - 1) / 2 && v <= (pr.p + 1) / 2);

        // b's transform and a's poly 0 are untouched, so redoing b's transform
        // from scratch must give the same bits.
        auto b_again = std::make_unique<ring>(*b);
        ring_ntt32(b_again.get(), pr.p, pr.pinv, pr.zetas);
        EXPECT_TRUE(same(*bh, *b_again));
        auto a_again = std::make_unique<ring>(*a);
        ring_ntt32(a_again.get(), pr.p, pr.pinv, pr.zetas);
        for (int i = 0; i < N; ++i) ASSERT_EQ(ah->x[0].coeffs[i], a_again->x[0].coeffs[i]);
        if (K == 1) {
            EXPECT_TRUE(same(*ah, *a_again)) << "K = 1 must leave the operand unchanged";
        }

        auto twisted = std::make_unique<ring>(*a);
        for (int j = 1; j < K; ++j) {
            const poly orig = a->x[j];
            for (int i = 0; i < N; ++i)
                twisted->x[j].coeffs[i] = 2 * orig.coeffs[i] + (i > 0 ? orig.coeffs[i - 1] : -orig.coeffs[N - 1]);
        }
        auto r2 = std::make_unique<ring>();
        ring_mul_invntt32(r2->x, ah->x, bh->x, K, pr.p, pr.pinv, pr.scale, pr.zetas);
        expect_matches_mod_2_24(*r2, schoolbook(*twisted, *b));
        if (K >= 2) {
            EXPECT_FALSE(same(*r, *r2));
        }
    }
}

// The two-prime transform form: the first operand is twisted in both halves,
// so reusing it changes the result, while a fresh copy reproduces it.
TEST(RingMul, TransformedOperandReuse) {
    std::mt19937_64 rng(51);
    const auto a = random_ring(rng, -(1 << 23), (1 << 23) - 1);
    const auto b = random_ring(rng, -(1 << 21) + 1, (1 << 21) - 1);
    auto ah = std::make_unique<ring32x2>(), bh = std::make_unique<ring32x2>();
    ring_ntt32x2(ah.get(), a.get());
    ring_ntt32x2(bh.get(), b.get());
    for (int j = 0; j < 2 * K; ++j) {
        const int32_t p = j < K ? TAMOK_NTT_P1 : TAMOK_NTT_P2;
        for (int32_t v : ah->x[j].coeffs) ASSERT_TRUE(v >= -p && v < p);
    }
    const auto a_copy = std::make_unique<ring32x2>(*ah);
    const auto b_copy = std::make_unique<ring32x2>(*bh);
    auto r1 = std::make_unique<ring>(), r2 = std::make_unique<ring>(), r3 = std::make_unique<ring>();
    ring_mul_invntt32x2(r1.get(), ah.get(), bh.get());
    expect_matches_mod_2_24(*r1, schoolbook(*a, *b));
    for (int j = 0; j < 2 * K; ++j)
        for (int i = 0; i < N; ++i) ASSERT_EQ(bh->x[j].coeffs[i], b_copy->x[j].coeffs[i]);
    auto fresh = std::make_unique<ring32x2>(*a_copy);
    ring_mul_invntt32x2(r2.get(), fresh.get(), bh.get());
    EXPECT_TRUE(same(*r1, *r2));
    ring_mul_invntt32x2(r3.get(), ah.get(), bh.get());
    EXPECT_EQ(same(*r1, *r3), K == 1);
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
