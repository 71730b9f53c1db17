// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations: the listed examples and integer models on
// full-range 32-bit inputs (the sanitizer build checks there is no UB).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "arith/polyops.h"
#include "arith/testing.h"
#include "tests/arith/ref.h"

namespace tamok {
namespace {

using test::N;

// Random over the whole int32_t range, with the first four entries fixed to the extremes, -1 and 0
// so that each seed covers them. with_prefix may overwrite some of these.
poly random_full(uint64_t seed) {
    std::mt19937_64 rng(seed);
    poly a = test::random_poly(rng, INT32_MIN, INT32_MAX);
    a.coeffs[0] = INT32_MIN;
    a.coeffs[1] = INT32_MAX;
    a.coeffs[2] = -1;
    a.coeffs[3] = 0;
    return a;
}

// v modulo 2^32 as a signed 32-bit value.
int64_t wrap32(int64_t v) { return test::modp(v + (int64_t{1} << 31), int64_t{1} << 32) - (int64_t{1} << 31); }

// Fills the first entries with given values, the rest stay as they are.
poly with_prefix(poly a, std::initializer_list<int32_t> v) {
    // The list must not be longer than the polynomial. The copy taken by value leaves the caller's
    // operand unchanged.
    int i = 0;
    for (int32_t x : v) a.coeffs[i++] = x;
    return a;
}

TEST(PolyOps, AddSubWrap) {
    const poly a = random_full(1), b = random_full(2);
    poly s, d, inplace = a;
    poly_add(&s, &a, &b);
    poly_sub(&d, &a, &b);
    // The output is also the first operand here, so this checks that in-place use gives the same
    // result as a separate output.
    poly_sub(&inplace, &inplace, &b);
    for (int i = 0; i < N; ++i) {
        const int64_t x = a.coeffs[i], y = b.coeffs[i];
        ASSERT_EQ(s.coeffs[i], wrap32(x + y));
        ASSERT_EQ(d.coeffs[i], wrap32(x - y));
        ASSERT_EQ(inplace.coeffs[i], d.coeffs[i]);
    }
}

TEST(PolyOps, ReducePow2EveryModulus) {
    const poly a = random_full(3);
    for (int k = 1; k <= 24; ++k) {
        const int64_t m = int64_t{1} << k, h = m / 2;
        // These two values lie just outside [-h, h) and must wrap to the opposite end. For k = 1,
        // h is 1: the input 1 becomes -1 and -2 becomes 0.
        poly in = with_prefix(a, {static_cast<int32_t>(h), static_cast<int32_t>(-h - 1)});
        poly r;
        poly_reduce_pow2(&r, &in, k);
        EXPECT_EQ(r.coeffs[0], -h) << "k=" << k;
        EXPECT_EQ(r.coeffs[1], h - 1) << "k=" << k;
        for (int i = 0; i < N; ++i) {
            ASSERT_GE(r.coeffs[i], -h);
            ASSERT_LT(r.coeffs[i], h);
            ASSERT_EQ(test::modp(r.coeffs[i], m), test::modp(in.coeffs[i], m)) << "k=" << k;
        }
    }
    poly r = random_full(4);  // in place, k = 31
    const poly a31 = r;
    poly_reduce_pow2(&r, &r, 31);
    for (int i = 0; i < N; ++i) ASSERT_EQ(test::modp(r.coeffs[i], int64_t{1} << 31), test::modp(a31.coeffs[i], int64_t{1} << 31));
}

TEST(PolyOps, RoundXtoY) {
    // With d = 2 the result is floor((a + 2) / 4) modulo 2^22, so halves round up: 6 gives 8 / 4 =
    // 2, while -6 gives -4 / 4 = -1, stored as 4194303. Outputs are never negative.
    const struct { int32_t in, out; } cases[] = {
        {5, 1}, {6, 2}, {-5, 4194303}, {-6, 4194303}, {-7, 4194302}, {2, 1}, {-2, 0},
        {(1 << 23) - 1, 2097152}, {-(1 << 23), 2097152}, {0, 0}, {1, 0}, {-1, 0}, {-3, 4194303},
    };
    poly a{};
    for (size_t i = 0; i < std::size(cases); ++i) a.coeffs[i] = cases[i].in;
    poly r;
    poly_round_xtoy(&r, &a, 24, 22);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(r.coeffs[i], cases[i].out) << cases[i].in;

    // Model: the sum a + 2^(d-1) taken modulo 2^32 (centred), floor-divided
    // by 2^d, then taken modulo 2^y.
    for (auto [x, y] : {std::pair{24, 21}, {24, 22}, {32, 1}, {31, 10}}) {
        const poly in = random_full(static_cast<uint64_t>(5 + x + y));
        poly out = in;
        poly_round_xtoy(&out, &out, x, y);
        const int64_t m = int64_t{1} << (x - y);
        for (int i = 0; i < N; ++i) {
            // Wrapping w by 2^32 moves the quotient by 2^(32-d), a multiple of 2^y because x is at
            // most 32, so the result modulo 2^y is unaffected.
            const int64_t w = wrap32(int64_t{in.coeffs[i]} + m / 2);
            // Subtracting the residue first makes the division exact, which gives a floor; plain
            // C++ division would truncate negative values towards zero.
            const int64_t q = (w - test::modp(w, m)) / m;
            ASSERT_EQ(int64_t{out.coeffs[i]}, test::modp(q, int64_t{1} << y)) << x << " " << y << " " << in.coeffs[i];
        }
    }
}

TEST(PolyOps, CompressDecompressShift) {
    for (int d = 0; d <= 31; ++d) {
        // One below -(2^d), so the floor division must give -2 where truncation would give -1. At
        // d = 31 the value does not fit in int32_t, hence the condition on the check below.
        const auto neg = static_cast<int32_t>(-(int64_t{1} << d) - 1);
        poly a = with_prefix(random_full(static_cast<uint64_t>(40 + d)), {-1, neg, INT32_MAX});
        const poly orig = a;
        poly_compress(&a, d);
        EXPECT_EQ(a.coeffs[0], -1);
        if (d < 31) {
            EXPECT_EQ(a.coeffs[1], -2) << "d=" << d;
        }
        for (int i = 0; i < N; ++i) {
            const int64_t v = orig.coeffs[i], m = int64_t{1} << d;
            ASSERT_EQ(a.coeffs[i], (v - test::modp(v, m)) / m);
        }
        poly b = orig, c = orig;
        poly_decompress(&b, d);
        poly_shift(&c, d);
        for (int i = 0; i < N; ++i) {
            // The 64-bit product is at most 2^62 in size, so only wrap32 reduces it. Both
            // functions start from the original values, not from the compressed ones.
            const int64_t want = wrap32(int64_t{orig.coeffs[i]} * (int64_t{1} << d));
            ASSERT_EQ(b.coeffs[i], want) << "d=" << d;
            ASSERT_EQ(c.coeffs[i], want) << "d=" << d;
        }
    }
    poly a = with_prefix(random_full(99), {INT32_MAX});
    const poly orig = a;
    poly_shift(&a, 0);
    for (int i = 0; i < N; ++i) ASSERT_EQ(a.coeffs[i], orig.coeffs[i]);
    poly_shift(&a, 1);
    // 2 * (2^31 - 1) = 2^32 - 2, which wraps to -2.
    EXPECT_EQ(a.coeffs[0], -2);
}

}  // namespace
}  // namespace tamok
