// SPDX-License-Identifier: Apache-2.0 OR MIT
// CRT recombination against a model in 64-bit integers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "arith/crt.h"
#include "tests/arith/ref.h"

namespace tamok {
namespace {

constexpr int64_t P1 = TAMOK_NTT_P1, P2 = TAMOK_NTT_P2, P = P1 * P2;

// The representative of the class (r1 mod p1, r2 mod p2) in [-(P-3)/2, (P+1)/2],
// by searching x = r1 + p1 t for the t that makes it r2 mod p2.
int64_t model_crt(int64_t r1, int64_t r2) {
    const int64_t a = test::modp(r1, P1), b = test::modp(r2, P2);
    // t = (b - a) / p1 mod p2; both factors are below p2 < 2^31, so their
    // product fits in 64 bits (no 128-bit type, which 32-bit targets lack).
    const int64_t inv = test::powmod_rt(P1 % P2, P2 - 2, P2);
    static_assert(P2 < (int64_t{1} << 31));
    const int64_t t = test::modp(b - a, P2) * inv % P2;
    int64_t x = a + P1 * t;  // in [0, P)
    if (x > (P + 1) / 2) x -= P;
    return x;
}

// Each class is tried with every representative in (-p, p) of its residues.
void expect_crt(int64_t value) {
    const int64_t a = test::modp(value, P1), b = test::modp(value, P2);
    for (int64_t r1 : {a, a - P1}) {
        for (int64_t r2 : {b, b - P2}) {
            if (r1 <= -P1 || r2 <= -P2) continue;
            EXPECT_EQ(crt(static_cast<int32_t>(r1), static_cast<int32_t>(r2)), value)
                << "r1=" << r1 << " r2=" << r2;
        }
    }
}

TEST(Crt, ListedCases) {
    const struct { int32_t r1, r2; int64_t out; } cases[] = {
        {0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {-1, TAMOK_NTT_P2 - 1, -1}, {TAMOK_NTT_P1 - 1, -1, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(crt(c.r1, c.r2), c.out) << c.r1 << " " << c.r2;
}

TEST(Crt, RangeEnds) {
    const int64_t H = (P - 1) / 2;
    EXPECT_EQ(TAMOK_CRT_H, H);
    expect_crt((P + 1) / 2);  // the class of -(P-1)/2 comes out positive
    expect_crt(H);
    expect_crt(-H + 1);
    expect_crt(-H + 2);
    expect_crt(P1 * 12345 + 7);
    expect_crt(-(P2 * 999) - 3);
}

TEST(Crt, MatchesModelOnRandomResidues) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int32_t> d1(-TAMOK_NTT_P1 + 1, TAMOK_NTT_P1 - 1);
    std::uniform_int_distribution<int32_t> d2(-TAMOK_NTT_P2 + 1, TAMOK_NTT_P2 - 1);
    for (int i = 0; i < 20000; ++i) {
        const int32_t r1 = d1(rng), r2 = d2(rng);
        const int64_t v = crt(r1, r2);
        ASSERT_EQ(v, model_crt(r1, r2)) << r1 << " " << r2;
    }
}

TEST(PolyCrt, CentredReductionModulo2To24) {
    const int64_t values[] = {1 << 23, -(1 << 23) - 1, (1 << 23) - 1, -(1 << 23), 0, -1,
                              (P + 1) / 2, -(P - 3) / 2, int64_t{1} << 40, -(int64_t{5} << 50) + 9};
    poly r1{}, r2{};
    for (size_t i = 0; i < std::size(values); ++i) {
        r1.coeffs[i] = static_cast<int32_t>(test::modp(values[i], P1));
        r2.coeffs[i] = static_cast<int32_t>(test::modp(values[i], P2) - (i & 1 ? P2 : 0));
    }
    std::mt19937_64 rng(12);
    for (size_t i = std::size(values); i < test::N; ++i) {
        r1.coeffs[i] = static_cast<int32_t>(test::modp(static_cast<int64_t>(rng()), P1));
        r2.coeffs[i] = static_cast<int32_t>(test::modp(static_cast<int64_t>(rng()), P2));
    }
    poly out;
    poly_crt(&out, &r1, &r2);
    EXPECT_EQ(out.coeffs[0], -(1 << 23));
    EXPECT_EQ(out.coeffs[1], (1 << 23) - 1);
    EXPECT_EQ(out.coeffs[2], (1 << 23) - 1);
    EXPECT_EQ(out.coeffs[3], -(1 << 23));
    for (int i = 0; i < test::N; ++i) {
        const int64_t v = model_crt(r1.coeffs[i], r2.coeffs[i]);
        const int64_t want = test::modp(v + (1 << 23), int64_t{1} << 24) - (1 << 23);
        ASSERT_EQ(out.coeffs[i], want) << "i=" << i;
    }
}

}  // namespace
}  // namespace tamok
