// SPDX-License-Identifier: Apache-2.0 OR MIT
// Arithmetic modulo the two NTT primes, checked against modular models
// computed here from first principles (evaluation at the roots, schoolbook).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "native/api.h"
#include "arith/ntt.h"
#include "tests/arith/ref.h"

namespace tamok {
namespace {

using test::modp;
using test::N;

// One NTT prime with the constants its kernels take. Each TEST_P below runs once per entry of
// kPrimes and reads these fields through the fixture, so p, pinv, scale, zetas and twist must all
// belong to the same prime. The generator is used here alone, to derive the root of unity that the
// zetas table is checked against.
struct Prime {
    const char* name;
    int32_t p, pinv, scale, generator;
    const int32_t* zetas;
    const int32_t* twist;
};

// googletest finds this by argument-dependent lookup and prints the prime's name for a parameter
// instead of a dump of its bytes.
void PrintTo(const Prime& p, std::ostream* os) { *os << p.name; }

const Prime kPrimes[] = {
    {"p1", TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, 13, tamok_sign_zetas1,
     precomputed_twist1},
    {"p2", TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, 3, tamok_sign_zetas2,
     precomputed_twist2},
};

class Ntt : public ::testing::TestWithParam<Prime> {
  protected:
    const Prime& P() const { return GetParam(); }
    int64_t p() const { return P().p; }
    // The Montgomery factor 2^32 reduced into [0, p). montgomery_mul32 divides by it, and a
    // forward and inverse transform together multiply by it.
    int64_t R() const { return (int64_t{1} << 32) % p(); }
    void ntt(poly& a) const { poly_ntt32(&a, P().p, P().pinv, P().zetas); }
    void invntt(poly& a) const { poly_invntt32(&a, P().p, P().pinv, P().scale, P().zetas); }

    // w = g^((p - 1) / 2048); RootAndZetasMatchDefinition checks it is primitive.
    int64_t root() const { return test::powmod_rt(P().generator, (p() - 1) / 2048, p()); }

    // a(w^e) mod p by Horner's rule.
    int64_t eval(const poly& a, int64_t e) const {
        // Both factors stay below p, which fits in 31 bits, so each product plus one residue fits
        // in int64_t.
        const int64_t x = test::powmod_rt(root(), e, p());
        int64_t acc = 0;
        for (int i = N - 1; i >= 0; --i) acc = (acc * x + modp(a.coeffs[i], p())) % p();
        return acc;
    }

    // The single-prime product of the scheme's challenge path.
    poly mul(poly a, poly b) const {
        // The operands are taken by value because the transforms work in place. The pointwise
        // product brings in a factor 1/R and the inverse transform a factor R, so the two cancel
        // and the last step only has to centre the result.
        ntt(a);
        ntt(b);
        poly c;
        poly_basemul32(&c, &a, &b, P().p, P().pinv);
        invntt(c);
        poly_conditional_final_reduce32(&c, P().p);
        return c;
    }

    // ASSERT_* returns from this helper only, so a caller carries on after a failure here; the
    // same holds for expect_evaluations.
    void expect_range(const poly& a, int64_t lo, int64_t hi) const {  // [lo, hi]
        for (int i = 0; i < N; ++i) {
            ASSERT_GE(a.coeffs[i], lo) << "i=" << i;
            ASSERT_LE(a.coeffs[i], hi) << "i=" << i;
        }
    }

    // Position i of the transform holds a(w^(2 brv(i) + 1)).
    void expect_evaluations(const poly& in, const poly& out, int stride = 1) const {
        // Position 0 holds a(w); position 1 has brv = 512 and so holds a(w^1025) = a(-w). Each
        // check costs a full Horner pass over N coefficients, and a stride above 1 samples the
        // positions to save time.
        for (int i = 0; i < N; i += stride) {
            int brv = 0;
            for (int b = 0; b < 10; ++b) brv |= ((i >> b) & 1) << (9 - b);
            ASSERT_EQ(modp(out.coeffs[i], p()), eval(in, 2 * brv + 1)) << "i=" << i;
        }
    }
};

TEST_P(Ntt, RootAndZetasMatchDefinition) {
    const int64_t w = root();
    // The order of w divides 2048, and w^1024 = -1 rules out each smaller divisor, so w is
    // primitive.
    EXPECT_EQ(test::powmod_rt(w, 1024, p()), p() - 1);  // primitive 2048-th root
    for (int k = 0; k < N; ++k) {
        int rev = 0;
        for (int b = 0, v = k; b < 10; ++b, v >>= 1) rev = (rev << 1) | (v & 1);
        // Table entries are Montgomery forms in bit-reversed order, compared as exact values in
        // [0, p): entry 0 is R mod p, and entry 1 is R w^512 mod p, since 1 reverses to 512 in 10
        // bits.
        const int64_t expect = R() * test::powmod_rt(w, rev, p()) % p();
        ASSERT_EQ(P().zetas[k], expect) << "k=" << k;
    }
}

TEST_P(Ntt, TwistIsTransformOfXPlusTwo) {
    poly t{};
    t.coeffs[0] = static_cast<int32_t>(2 * R() % p());
    t.coeffs[1] = static_cast<int32_t>(R());
    ntt(t);
    // Compared bit for bit, not modulo p: the table has to hold the very representatives in [-p,
    // p) that the forward transform produces.
    for (int i = 0; i < N; ++i) ASSERT_EQ(t.coeffs[i], P().twist[i]) << "i=" << i;
    expect_range(t, -p(), p() - 1);
}

TEST_P(Ntt, ConditionalReduceEdges) {
    const int32_t q = P().p;
    // Negative inputs gain q and the others lose q, which takes [-2q, 2q) to [-q, q). Zero
    // therefore becomes -q, not 0.
    const struct { int32_t in, out; } cases[] = {
        {0, -q}, {-1, q - 1}, {2 * q - 1, q - 1}, {-2 * q, -q}, {q, 0}, {-q, 0}, {1, 1 - q}, {q - 1, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(conditional_reduce32(c.in, q), c.out) << c.in;
}

TEST_P(Ntt, ConditionalFinalReduceEdges) {
    const int32_t q = P().p;
    const int32_t c = (q - 1) / 2;
    // Values above c lose q and values at or below -c gain q. With q = 17 and c = 8: 8 stays, 9
    // becomes -8 and -8 becomes 9, so that one class has two possible outputs and the range is
    // [-c, c + 1].
    const struct { int32_t in, out; } cases[] = {
        {c, c}, {c + 1, -c}, {-c, c + 1}, {-c + 1, -c + 1}, {-q, 0}, {q - 1, -1}, {0, 0}, {-q + 1, 1},
    };
    for (const auto& k : cases) EXPECT_EQ(conditional_final_reduce32(k.in, q), k.out) << k.in;
}

TEST_P(Ntt, MontgomeryMulMatchesModel) {
    // R mod p is the Montgomery form of 1, so multiplying by it returns the other operand.
    EXPECT_EQ(montgomery_mul32(static_cast<int32_t>(R()), 5, P().p, P().pinv), 5);
    std::mt19937_64 rng(1);
    const auto q = P().p;
    // Operands at the extremes the library uses (|a b| < 2^31 p) and random ones.
    std::vector<std::pair<int32_t, int32_t>> in = {
        {q - 1, q - 1}, {-q, q - 1}, {-q, -q}, {2 * q - 1, q - 1}, {-2 * q, q - 1}, {0, -q}};
    std::uniform_int_distribution<int32_t> d(-q, q - 1);
    for (int i = 0; i < 2000; ++i) in.emplace_back(d(rng), d(rng));
    for (auto [a, b] : in) {
        const int32_t r = montgomery_mul32(a, b, q, P().pinv);
        ASSERT_GT(r, -q);
        ASSERT_LT(r, q);
        // The result is a b / R mod q; multiplying it back by R avoids computing an inverse in the
        // model.
        ASSERT_EQ(modp(r, q) * R() % q, modp(a, q) * modp(b, q) % q) << a << " " << b;
    }
}

TEST_P(Ntt, PointwiseAddSub) {
    std::mt19937_64 rng(2);
    const auto q = P().p;
    poly a = test::random_poly(rng, -q, q - 1), b = test::random_poly(rng, -q, q - 1);
    // The first three entries pin the extremes: the sum at 0 is -2q and the difference at 2 is 2q
    // - 1, the two ends of what a conditional reduction accepts.
    a.coeffs[0] = b.coeffs[0] = -q;
    a.coeffs[1] = b.coeffs[1] = q - 1;
    a.coeffs[2] = q - 1, b.coeffs[2] = -q;
    poly s, d;
    poly_add32(&s, &a, &b, q);
    poly_sub32(&d, &a, &b, q);
    expect_range(s, -q, q - 1);
    expect_range(d, -q, q - 1);
    for (int i = 0; i < N; ++i) {
        ASSERT_EQ(modp(s.coeffs[i], q), modp(int64_t{a.coeffs[i]} + b.coeffs[i], q));
        ASSERT_EQ(modp(d.coeffs[i], q), modp(int64_t{a.coeffs[i]} - b.coeffs[i], q));
        // The scalar helpers must agree with the polynomial versions in the exact representative,
        // not only in the class.
        ASSERT_EQ(add32(a.coeffs[i], b.coeffs[i], q), s.coeffs[i]);
        ASSERT_EQ(sub32(a.coeffs[i], b.coeffs[i], q), d.coeffs[i]);
    }
}

TEST_P(Ntt, TransformOfZeroAndOne) {
    poly z{};
    ntt(z);
    // Zero comes out as -p and one as 1 - p, the representatives chosen by the reduction. Code
    // that looks for a literal 0 in a transform would miss it.
    for (int32_t c : z.coeffs) ASSERT_EQ(c, -P().p);
    poly one = test::monomial(0);
    ntt(one);
    for (int32_t c : one.coeffs) ASSERT_EQ(c, 1 - P().p);
}

TEST_P(Ntt, ForwardEvaluatesAtOddRoots) {
    std::mt19937_64 rng(3);
    const poly a = test::random_poly(rng, -(1 << 23), (1 << 23) - 1);
    poly t = a;
    ntt(t);
    expect_range(t, -p(), p() - 1);
    expect_evaluations(a, t);
}

TEST_P(Ntt, ForwardWorstCaseInputs) {
    const auto q = P().p;
    std::mt19937_64 rng(4);
    poly alt;
    for (int i = 0; i < N; ++i) alt.coeffs[i] = (i & 1) ? 2 * q - 1 : -2 * q;
    poly ends;  // random choice between the two ends of [-2p, 2p)
    for (int32_t& c : ends.coeffs) c = (rng() & 1) ? 2 * q - 1 : -2 * q;
    // Inputs may lie anywhere in [-2p, 2p), wider than the output range [-p, p). Constant,
    // alternating and random-sign extremes drive the butterfly sums towards their limits in
    // different patterns.
    for (const poly& a : {test::constant_poly(-2 * q), test::constant_poly(2 * q - 1), alt, ends}) {
        poly t = a;
        ntt(t);
        expect_range(t, -q, q - 1);
        expect_evaluations(a, t, 7);
    }
}

TEST_P(Ntt, InverseOfForwardIsTimesR) {
    std::mt19937_64 rng(5);
    const auto q = P().p;
    const poly a = test::random_poly(rng, -2 * q, 2 * q - 1);
    poly t = a;
    ntt(t);
    invntt(t);
    // The inverse never returns -p, unlike the forward transform, whose range includes it.
    expect_range(t, -q + 1, q - 1);
    for (int i = 0; i < N; ++i) ASSERT_EQ(modp(t.coeffs[i], q), modp(a.coeffs[i], q) * R() % q);
}

TEST_P(Ntt, InverseWorstCaseInputs) {
    const auto q = P().p;
    std::mt19937_64 rng(6);
    poly ends;
    for (int32_t& c : ends.coeffs) c = (rng() & 1) ? q - 1 : -q;
    poly alt;
    for (int i = 0; i < N; ++i) alt.coeffs[i] = (i & 1) ? -q : q - 1;
    for (const poly& x : {test::constant_poly(-q), test::constant_poly(q - 1), alt, ends}) {
        poly y = x;
        invntt(y);
        expect_range(y, -q + 1, q - 1);
        // The forward transform undoes it up to the factor R.
        poly z = y;
        ntt(z);
        for (int i = 0; i < N; ++i) ASSERT_EQ(modp(z.coeffs[i], q), modp(x.coeffs[i], q) * R() % q);
    }
}

// The unscaled inverse is the inverse before its last factor: multiplying
// each output by scale (Montgomery) gives the scaled inverse bit for bit,
// for random inputs and the ends of the domain.
TEST_P(Ntt, UnscaledInverseTimesScaleIsTheInverse) {
    const auto q = P().p;
    std::mt19937_64 rng(7);
    poly alt;
    for (int i = 0; i < N; ++i) alt.coeffs[i] = (i & 1) ? -q : q - 1;
    for (const poly& x : {test::random_poly(rng, -q, q - 1), test::constant_poly(-q), alt}) {
        poly scaled = x, unscaled = x;
        invntt(scaled);
        native::portable().invntt_unscaled(&unscaled, P().p, P().pinv, P().zetas);
        // Before the scaling the value -q is still allowed; the Montgomery multiplication by scale
        // then brings the range to (-q, q).
        expect_range(unscaled, -q, q - 1);
        for (int i = 0; i < N; ++i) {
            ASSERT_EQ(montgomery_mul32(unscaled.coeffs[i], P().scale, P().p, P().pinv), scaled.coeffs[i]) << i;
        }
    }
}

TEST_P(Ntt, BasemulWorstCaseInputs) {
    const auto q = P().p;
    poly a, b;
    for (int i = 0; i < N; ++i) {
        // Bit 0 of i sets the sign of a and bit 1 the sign of b, so each run of four positions
        // covers all four sign pairs.
        a.coeffs[i] = (i & 1) ? q - 1 : -(q - 1);
        b.coeffs[i] = (i & 2) ? q - 1 : -(q - 1);
    }
    poly c;
    poly_basemul32(&c, &a, &b, q, P().pinv);
    expect_range(c, -q + 1, q - 1);
    for (int i = 0; i < N; ++i)
        ASSERT_EQ(modp(c.coeffs[i], q) * R() % q, modp(a.coeffs[i], q) * modp(b.coeffs[i], q) % q);
}

TEST_P(Ntt, SingleProductMonomials) {
    // X * X^1023 = X^1024 = -1 in the ring, so the wrap-around must flip the sign.
    const poly r = mul(test::monomial(1), test::monomial(1023));
    EXPECT_EQ(r.coeffs[0], -1);
    for (int i = 1; i < N; ++i) ASSERT_EQ(r.coeffs[i], 0) << i;
    const poly x = mul(test::monomial(1), test::monomial(0));
    for (int i = 0; i < N; ++i) ASSERT_EQ(x.coeffs[i], i == 1 ? 1 : 0) << i;
}

TEST_P(Ntt, SingleProductMatchesSchoolbook) {
    std::mt19937_64 rng(7);
    const auto q = P().p;
    for (int iter = 0; iter < 2; ++iter) {
        const poly a = test::random_poly(rng, -(1 << 23), (1 << 23) - 1);
        const poly b = test::random_poly(rng, -(1 << 23), (1 << 23) - 1);
        const poly c = mul(a, b);
        // The lower end -(q - 1)/2 and the upper end (q + 1)/2 are congruent, so the residues are
        // compared through modp.
        expect_range(c, -(q - 1) / 2, (q + 1) / 2);
        const auto ref = test::negacyclic_mod_p(a, b, q);
        for (int i = 0; i < N; ++i) ASSERT_EQ(modp(c.coeffs[i], q), ref[static_cast<size_t>(i)]) << i;
    }
}

// Products whose integer coefficients stay within (p - 3) / 2 come out exact,
// here a short poly times one with the largest entries the scheme feeds in.
TEST_P(Ntt, SingleProductExactForShortOperands) {
    std::mt19937_64 rng(8);
    poly c{};  // 64 entries of +-1, like a challenge
    // 37 is odd and so coprime to 1024: the 64 positions are distinct and no entry overwrites
    // another.
    for (int i = 0; i < 64; ++i) c.coeffs[(i * 37) % N] = (rng() & 1) ? 1 : -1;
    const poly s = test::random_poly(rng, -(1 << 20), (1 << 20) - 1);
    const poly r = mul(c, s);
    std::vector<uint32_t> ref(N, 0);
    test::negacyclic_acc_u32(ref, c, s);
    // Each coefficient is a sum of 64 terms of size at most 2^20, so at most 2^26 in size. The
    // wrapping 32-bit reference thus holds the true integer, and the cast recovers its sign.
    for (int i = 0; i < N; ++i) ASSERT_EQ(r.coeffs[i], static_cast<int32_t>(ref[static_cast<size_t>(i)]));
}

// The prime's name becomes the test name suffix, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Primes, Ntt, ::testing::ValuesIn(kPrimes),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tamok
