// SPDX-License-Identifier: Apache-2.0 OR MIT
// The product with a transformed public operand against the plain two-prime
// product: the same exact result, and neither operand changed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "arith/ring_mul.h"
#include "ref.h"
#include "platform/cpu.h"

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
        ring_hat32x2(a_hat.get(), c.a.get());
        const auto a_hat_before = std::make_unique<ring32x2>(*a_hat);
        const auto b_before = std::make_unique<ring>(*c.b);
        ring_mul_hat32x2(got.get(), a_hat.get(), c.b.get());
        EXPECT_TRUE(same(*got, *expected));
        EXPECT_EQ(std::memcmp(a_hat.get(), a_hat_before.get(), sizeof(ring32x2)), 0) << "a_hat changed";
        EXPECT_TRUE(same(*c.b, *b_before)) << "b changed";
    }
}

// r = a b + u v: each row m gets u * v[m], u sparse with coefficients
// +-2^shift as the verifier's -2^(D + shift) c, v of t1's width (the extremes
// too), on every backend this CPU runs; against a b from the plain product
// plus a schoolbook u v[m], reduced centred modulo 2^24.
TEST(RingMulHatAcc, AddsTheSecondProductToEveryRow) {
    std::mt19937_64 rng(78);
    const int32_t vmax = 1 << (TAMOK_SIGN_T1_BITS - 1);
    std::vector<const native::backend*> backends;
    for (const native::backend* be : native::all()) {
        if (be->runs()) backends.push_back(be);
    }
    for (int n = 0; n < 3; ++n) {
        const auto a = random_ring(rng, -(1 << 23), (1 << 23) - 1);
        const auto b = random_ring(rng, -(1 << 20), 1 << 20);
        auto v = random_ring(rng, -vmax, vmax - 1);
        if (n == 2) {
            for (int j = 0; j < K; ++j) {
                for (int32_t& c : v->x[j].coeffs) c = (rng() & 1) ? vmax - 1 : -vmax;
            }
        }
        poly u{};
        for (int t = 0; t < TAMOK_SIGN_TAU; ++t) {
            u.coeffs[rng() % std::size(u.coeffs)] = (rng() & 1) ? (1 << kParams.t1_shift) : -(1 << kParams.t1_shift);
        }

        auto expected = std::make_unique<ring>();
        ring_mul32x2(expected.get(), a.get(), b.get());
        for (int j = 0; j < K; ++j) {
            std::vector<uint32_t> acc(TAMOK_N);
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] = static_cast<uint32_t>(expected->x[j].coeffs[i]);
            test::negacyclic_acc_u32(acc, u, v->x[j]);
            for (std::size_t i = 0; i < acc.size(); ++i) {
                expected->x[j].coeffs[i] = static_cast<int32_t>(((acc[i] + (1u << 23)) & 0xFFFFFFu) - (1u << 23));
            }
        }

        auto a_hat = std::make_unique<ring32x2>(), v_hat = std::make_unique<ring32x2>();
        ring_hat32x2(a_hat.get(), a.get());
        ring_hat32x2(v_hat.get(), v.get());
        poly u_hat[2] = {u, u};
        poly_ntt32(&u_hat[0], TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, tamok_sign_zetas1);
        poly_ntt32(&u_hat[1], TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, tamok_sign_zetas2);
        for (const native::backend* be : backends) {
            auto got = std::make_unique<ring>();
            ring_mul_hat_acc32x2(*be, got.get(), a_hat.get(), b.get(), u_hat, v_hat.get());
            EXPECT_TRUE(same(*got, *expected)) << be->name << ", case " << n;
        }
    }
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
