// SPDX-License-Identifier: Apache-2.0 OR MIT
// The ring products of one set: each fast table against portable bit for bit, the
// product from two untouched transforms, and the stack the products use and
// leave behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "arith/ring_mul.h"
#include "tests/arith/ref.h"
#include "tests/arith/stack_probe.h"
#include "tests/native/backends.h"
#include "platform/cpu.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAMOK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMOK_TEST_ASAN 1
#endif
#endif

namespace tamok::TAMOK_SET_NS {
namespace {

using test::N;
constexpr int K = TAMOK_K;
#define TAMOK_TEST_STR2(x) #x
#define TAMOK_TEST_STR(x) TAMOK_TEST_STR2(x)
const char* const kSet = TAMOK_TEST_STR(TAMOK_SET_NS);

template <class T>
bool same_bits(const T& x, const T& y) {
    return std::memcmp(&x, &y, sizeof(T)) == 0;
}

// Coefficient operands: random in [lo, hi], or every coefficient at lo, at
// hi, or at a random end.
enum class Fill { random, low, high, ends };
std::unique_ptr<ring> operand(Fill f, int32_t lo, int32_t hi, uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto r = std::make_unique<ring>();
    for (poly& p : r->x) {
        switch (f) {
            case Fill::random: p = test::random_poly(rng, lo, hi); break;
            case Fill::low: p = test::constant_poly(lo); break;
            case Fill::high: p = test::constant_poly(hi); break;
            case Fill::ends:
                for (int32_t& c : p.coeffs) c = (rng() & 1) ? hi : lo;
                break;
        }
    }
    return r;
}

// Transforms given directly: any residues in [-p, p) of their prime, or
// their ends.
std::unique_ptr<ring32x2> transform_operand(Fill f, uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto r = std::make_unique<ring32x2>();
    for (int j = 0; j < 2 * K; ++j) {
        const int32_t p = j < K ? TAMOK_NTT_P1 : TAMOK_NTT_P2;
        poly& x = r->x[j];
        switch (f) {
            case Fill::random: x = test::random_poly(rng, -p, p - 1); break;
            case Fill::low: x = test::constant_poly(-p); break;
            case Fill::high: x = test::constant_poly(p - 1); break;
            case Fill::ends:
                for (int32_t& c : x.coeffs) c = (rng() & 1) ? p - 1 : -p;
                break;
        }
    }
    return r;
}

struct CoeffCase {
    const char* name;
    Fill fa;
    int32_t alo, ahi;
    Fill fb;
    int32_t blo, bhi;
};
constexpr int32_t A = 1 << 23, B = (1 << 21) - 1, D = 2 * TAMOK_NTT_P2;
// The sizes the scheme multiplies, then the ends of the domain [-2p2, 2p2).
const CoeffCase kCoeffCases[] = {
    {"scheme sizes", Fill::random, -A, A - 1, Fill::random, -B, B},
    {"scheme extremes", Fill::low, -A, A - 1, Fill::ends, -B, B},
    {"scheme highs", Fill::high, -A, A - 1, Fill::high, -B, B},
    {"domain lows", Fill::low, -D, D - 1, Fill::low, -D, D - 1},
    {"domain highs", Fill::high, -D, D - 1, Fill::high, -D, D - 1},
    {"domain ends", Fill::ends, -D, D - 1, Fill::ends, -D, D - 1},
    {"domain random", Fill::random, -D, D - 1, Fill::random, -D, D - 1},
};

// Each fast table in turn (the test parameter names it).
class RingFast : public test::FastTable {
  protected:
    void SetUp() override {
        test::FastTable::SetUp();
        fast = GetParam();
    }
    const native::backend& slow = native::portable();
    const native::backend* fast = nullptr;
};
TAMOK_TEST_FAST_TABLES(RingFast);

TEST_P(RingFast, TwoPrimeProductsMatchPortable) {
    uint64_t seed = 100;
    for (const CoeffCase& c : kCoeffCases) {
        const auto a = operand(c.fa, c.alo, c.ahi, ++seed), b = operand(c.fb, c.blo, c.bhi, ++seed);
        auto ref = std::make_unique<ring>(), got = std::make_unique<ring>();
        ring_mul32x2(slow, ref.get(), a.get(), b.get());
        ring_mul32x2(*fast, got.get(), a.get(), b.get());
        EXPECT_TRUE(same_bits(*ref, *got)) << "ring_mul32x2, " << c.name;

        auto ah = std::make_unique<ring32x2>(), ah_fast = std::make_unique<ring32x2>();
        auto bh = std::make_unique<ring32x2>(), bh_fast = std::make_unique<ring32x2>();
        ring_ntt32x2(slow, ah.get(), a.get());
        ring_ntt32x2(*fast, ah_fast.get(), a.get());
        ring_ntt32x2(slow, bh.get(), b.get());
        ring_ntt32x2(*fast, bh_fast.get(), b.get());
        EXPECT_TRUE(same_bits(*ah, *ah_fast) && same_bits(*bh, *bh_fast)) << "ring_ntt32x2, " << c.name;

        ring_mul_transformed32x2(*fast, got.get(), ah.get(), bh.get());
        EXPECT_TRUE(same_bits(*ref, *got)) << "ring_mul_transformed32x2, " << c.name;
        // The scaled transforms of ring_hat32x2, the operand form of ring_mul_hat32x2.
        auto as = std::make_unique<ring32x2>(), as_fast = std::make_unique<ring32x2>();
        ring_hat32x2(slow, as.get(), a.get());
        ring_hat32x2(*fast, as_fast.get(), a.get());
        EXPECT_TRUE(same_bits(*as, *as_fast)) << "ring_hat32x2, " << c.name;
        for (const native::backend* be : {&slow, fast}) {
            ring_mul_hat32x2(*be, got.get(), as.get(), b.get());
            EXPECT_TRUE(same_bits(*ref, *got)) << "ring_mul_hat32x2 (" << be->name << "), " << c.name;
        }
    }
}

// Transforms anywhere in [-p, p), the twisted operand compared too.
TEST_P(RingFast, TransformedProductsMatchPortable) {
    const Fill fills[] = {Fill::random, Fill::low, Fill::high, Fill::ends};
    uint64_t seed = 200;
    for (Fill fa : fills) {
        for (Fill fb : fills) {
            const auto a = transform_operand(fa, ++seed), b = transform_operand(fb, ++seed);
            auto a_slow = std::make_unique<ring32x2>(*a), a_fast = std::make_unique<ring32x2>(*a);
            auto ref = std::make_unique<ring>(), got = std::make_unique<ring>();
            ring_mul_invntt32x2(slow, ref.get(), a_slow.get(), b.get());
            ring_mul_invntt32x2(*fast, got.get(), a_fast.get(), b.get());
            const std::string where = std::to_string(static_cast<int>(fa)) + "/" + std::to_string(static_cast<int>(fb));
            EXPECT_TRUE(same_bits(*ref, *got)) << "ring_mul_invntt32x2 " << where;
            EXPECT_TRUE(same_bits(*a_slow, *a_fast)) << "twisted operand " << where;

            ring_mul_transformed32x2(*fast, got.get(), a.get(), b.get());
            EXPECT_TRUE(same_bits(*ref, *got)) << "ring_mul_transformed32x2 " << where;

            // The single-prime product, with its side effects on both operands.
            auto s_a = std::make_unique<ring>(), s_b = std::make_unique<ring>();
            for (int j = 0; j < K; ++j) s_a->x[j] = a->x[K + j], s_b->x[j] = b->x[K + j];
            auto f_a = std::make_unique<ring>(*s_a), f_b = std::make_unique<ring>(*s_b);
            ring_mul_invntt32(slow, ref->x, s_a->x, s_b->x, K, TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV,
                              TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2);
            ring_mul_invntt32(*fast, got->x, f_a->x, f_b->x, K, TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV,
                              TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2);
            EXPECT_TRUE(same_bits(*ref, *got) && same_bits(*s_a, *f_a) && same_bits(*s_b, *f_b))
                << "ring_mul_invntt32 " << where;
        }
    }
}

TEST_P(RingFast, SinglePrimeProductMatchesPortable) {
    const auto a = operand(Fill::ends, -2 * TAMOK_NTT_P1, 2 * TAMOK_NTT_P1 - 1, 301);
    const auto b = operand(Fill::random, -2 * TAMOK_NTT_P1, 2 * TAMOK_NTT_P1 - 1, 302);
    auto a1 = std::make_unique<ring>(*a), b1 = std::make_unique<ring>(*b);
    auto a2 = std::make_unique<ring>(*a), b2 = std::make_unique<ring>(*b);
    auto ref = std::make_unique<ring>(), got = std::make_unique<ring>();
    ring_mul32(slow, ref->x, a1->x, b1->x, K, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1,
               tamok_sign_zetas1);
    ring_mul32(*fast, got->x, a2->x, b2->x, K, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1,
               tamok_sign_zetas1);
    EXPECT_TRUE(same_bits(*ref, *got));
    EXPECT_TRUE(same_bits(*a1, *a2) && same_bits(*b1, *b2));
}

// ring_mul_transformed32x2 leaves both transforms as they were, so repeated
// products from the same transforms agree with each other and with
// ring_mul_invntt32x2 on a fresh copy each time.
TEST(RingMulTransformed, MatchesInPlaceProductAndKeepsOperands) {
    std::mt19937_64 rng(71);
    auto a = std::make_unique<ring>(), b = std::make_unique<ring>();
    for (int j = 0; j < K; ++j) {
        a->x[j] = test::random_poly(rng, -(1 << 23), (1 << 23) - 1);
        b->x[j] = test::random_poly(rng, -(1 << 21) + 1, (1 << 21) - 1);
    }
    auto ah = std::make_unique<ring32x2>(), bh = std::make_unique<ring32x2>();
    ring_ntt32x2(ah.get(), a.get());
    ring_ntt32x2(bh.get(), b.get());
    const auto ah0 = std::make_unique<ring32x2>(*ah), bh0 = std::make_unique<ring32x2>(*bh);
    auto want = std::make_unique<ring>();
    auto copy = std::make_unique<ring32x2>(*ah);
    ring_mul_invntt32x2(want.get(), copy.get(), bh.get());
    auto plain = std::make_unique<ring>();
    ring_mul32x2(plain.get(), a.get(), b.get());
    EXPECT_TRUE(same_bits(*want, *plain));
    for (int round = 0; round < 2; ++round) {
        auto r = std::make_unique<ring>();
        ring_mul_transformed32x2(r.get(), ah.get(), bh.get());
        EXPECT_TRUE(same_bits(*r, *want)) << "round " << round;
        EXPECT_TRUE(same_bits(*ah, *ah0) && same_bits(*bh, *bh0)) << "round " << round;
    }
    // The same from the portable kernels, whatever backend is active.
    auto r = std::make_unique<ring>();
    ring_mul_transformed32x2(native::portable(), r.get(), ah.get(), bh.get());
    EXPECT_TRUE(same_bits(*r, *want));
}

// The output receives the rows modulo p1 before the operands are transformed
// modulo p2, so an output on top of an operand is refused, not miscomputed.
TEST(RingMul32x2DeathTest, OutputOverlappingAnOperandIsRefused) {
    GTEST_FLAG_SET(death_test_style, TAMOK_DEATH_TEST_STYLE);
    auto a = std::make_unique<ring>(), b = std::make_unique<ring>();
    EXPECT_DEATH(ring_mul32x2(a.get(), a.get(), b.get()), "overlap");
    EXPECT_DEATH(ring_mul32x2(b.get(), a.get(), b.get()), "overlap");
}

// The stack of the products, measured on a painted stack. The scratch is
// 2K + 1 polys for ring_mul32x2 (one prime's transforms of both operands and
// an accumulator) and one poly for the products from transforms; the rest is
// frames of a few hundred bytes. After the call no transform of an operand and
// no row modulo one prime may be left on the stack.
class RingStack : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937_64 rng(81);
        for (int j = 0; j < K; ++j) {
            a->x[j] = test::random_poly(rng, -(1 << 23), (1 << 23) - 1);
            b->x[j] = test::random_poly(rng, -(1 << 21) + 1, (1 << 21) - 1);
        }
        ring_ntt32x2(ah.get(), a.get());
        ring_ntt32x2(bh.get(), b.get());
        base = probe.run([] {});
        // The rows modulo each prime in coefficient form, as the products
        // hold them in their scratch.
        for (int half = 0; half < 2; ++half) {
            auto x = std::make_unique<ring32x2>(*ah);
            ring_mul_invntt32(&rows[half * K], &x->x[half * K], &bh->x[half * K], K,
                              half ? TAMOK_NTT_P2 : TAMOK_NTT_P1, half ? TAMOK_NTT_NEG_P2_INV : TAMOK_NTT_NEG_P1_INV,
                              half ? TAMOK_NTT_INV_SCALE2 : TAMOK_NTT_INV_SCALE1,
                              half ? tamok_sign_zetas2 : tamok_sign_zetas1);
        }
    }

    std::size_t peak(const std::function<void()>& fn) { return probe.run(fn) - base; }

    // The first 64 bytes of every transform of the operands (twisted or not)
    // and of every single-prime row.
    void expect_no_residue(const char* what) {
        auto twisted = std::make_unique<ring32x2>(*ah);
        auto scratch = std::make_unique<ring>();
        ring_mul_invntt32x2(scratch.get(), twisted.get(), bh.get());
        for (int j = 0; j < 2 * K; ++j) {
            EXPECT_FALSE(probe.contains(ah->x[j].coeffs, 64)) << what << ": transform of a, poly " << j;
            EXPECT_FALSE(probe.contains(twisted->x[j].coeffs, 64)) << what << ": twisted a, poly " << j;
            EXPECT_FALSE(probe.contains(bh->x[j].coeffs, 64)) << what << ": transform of b, poly " << j;
            EXPECT_FALSE(probe.contains(rows[j].coeffs, 64)) << what << ": row " << j;
        }
    }

    void report(const char* what, std::size_t bytes, std::size_t scratch) {
        std::printf("[stack] %s %s: %zu bytes (scratch %zu)\n", kSet, what, bytes, scratch);
        RecordProperty(std::string(what) + "_stack_bytes", std::to_string(bytes));
#ifndef TAMOK_TEST_ASAN
        EXPECT_LE(bytes, scratch + 8192) << what;
#endif
    }

    test::stack_probe probe;
    std::size_t base = 0;
    std::unique_ptr<ring> a = std::make_unique<ring>(), b = std::make_unique<ring>(),
                          r = std::make_unique<ring>();
    std::unique_ptr<ring32x2> ah = std::make_unique<ring32x2>(), bh = std::make_unique<ring32x2>();
    poly rows[2 * K];
};

TEST_F(RingStack, RingMul32x2) {
    report("ring_mul32x2", peak([&] { ring_mul32x2(r.get(), a.get(), b.get()); }), (2 * K + 1) * sizeof(poly));
    expect_no_residue("ring_mul32x2");
}

TEST_F(RingStack, RingMulTransformed32x2) {
    report("ring_mul_transformed32x2", peak([&] { ring_mul_transformed32x2(r.get(), ah.get(), bh.get()); }),
           sizeof(poly));
    expect_no_residue("ring_mul_transformed32x2");
}

TEST_F(RingStack, RingMulInvntt32x2) {
    auto copy = std::make_unique<ring32x2>(*ah);
    report("ring_mul_invntt32x2", peak([&] { ring_mul_invntt32x2(r.get(), copy.get(), bh.get()); }),
           sizeof(poly));
    expect_no_residue("ring_mul_invntt32x2");
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
