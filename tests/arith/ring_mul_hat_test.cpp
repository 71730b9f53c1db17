// The product with a transformed public operand against the plain two-prime
// product: the same exact result, and neither operand changed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "arith/ring_mul.h"
#include "ref.h"

namespace tamok::TAMOK_SET_NS {
namespace {

constexpr int K = TAMOK_K;

std::unique_ptr<ring> random_ring(std::mt19937_64& rng, int32_t lo, int32_t hi) {
    auto r = std::make_unique<ring>();
    for (int j = 0; j < K; ++j) r->x[j] = test::random_poly(rng, lo, hi);
    return r;
}

bool same(const ring& a, const ring& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random operands of the scheme's ranges, and the extremes: a at -2^23 and b
// at the largest magnitude of either sign in every coefficient.
TEST(RingMulHat, EqualsTheTwoPrimeProduct) {
    std::mt19937_64 rng(77);
    struct operands {
        std::unique_ptr<ring> a, b;
    };
    std::vector<operands> cases;
    for (int n = 0; n < 3; ++n) {
        cases.push_back({random_ring(rng, -(1 << 23), (1 << 23) - 1), random_ring(rng, -(1 << 21) + 1, (1 << 21) - 1)});
    }
    auto a = std::make_unique<ring>(), b = std::make_unique<ring>();
    for (int j = 0; j < K; ++j) {
        a->x[j] = test::constant_poly(-(1 << 23));
        for (int32_t& v : b->x[j].coeffs) v = (rng() & 1) ? (1 << 21) - 1 : -(1 << 21) + 1;
    }
    cases.push_back({std::move(a), std::move(b)});

    for (const auto& c : cases) {
        auto expected = std::make_unique<ring>(), got = std::make_unique<ring>();
        ring_mul32x2(expected.get(), c.a.get(), c.b.get());
        auto a_hat = std::make_unique<ring32x2>();
        ring_ntt32x2(a_hat.get(), c.a.get());
        const auto a_hat_before = std::make_unique<ring32x2>(*a_hat);
        const auto b_before = std::make_unique<ring>(*c.b);
        ring_mul_hat32x2(got.get(), a_hat.get(), c.b.get());
        EXPECT_TRUE(same(*got, *expected));
        EXPECT_EQ(std::memcmp(a_hat.get(), a_hat_before.get(), sizeof(ring32x2)), 0) << "a_hat changed";
        EXPECT_TRUE(same(*c.b, *b_before)) << "b changed";
    }
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
