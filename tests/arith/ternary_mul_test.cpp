// SPDX-License-Identifier: Apache-2.0 OR MIT
// Products with a ternary poly: the support, and the row sums of the
// portable loop, its AVX2 and AVX-512 twins and the dispatching entries (from x and from
// its operand form) against a schoolbook negacyclic product in 64-bit
// integers.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arith/ternary_mul.h"
#include "platform/cpu.h"
#include "tests/arith/ref.h"
#include "tests/native/backends.h"

namespace tamok {
namespace {

using test::N;

// c * x in Z[x]/(x^N + 1), one term at a time.
std::vector<int64_t> schoolbook(const poly& c, const poly& x) {
    std::vector<int64_t> r(N, 0);
    for (int i = 0; i < N; ++i) {
        if (c.coeffs[i] == 0) continue;
        for (int j = 0; j < N; ++j) {
            const int64_t t = int64_t{c.coeffs[i]} * x.coeffs[j];
            if (i + j < N) {
                r[static_cast<size_t>(i + j)] += t;
            } else {
                r[static_cast<size_t>(i + j - N)] -= t;
            }
        }
    }
    return r;
}

struct Case {
    std::string name;
    std::vector<std::pair<int, int>> nonzero;  // (position, sign)
    int random_weight;                         // further random nonzeros
    int32_t x_bound;                           // |x| <= x_bound
};

poly ternary_of(const Case& k, std::mt19937_64& rng) {
    poly c{};
    for (auto [pos, sign] : k.nonzero) c.coeffs[pos] = sign;
    for (int placed = 0; placed < k.random_weight;) {
        const auto pos = static_cast<int>(rng() % N);
        if (c.coeffs[pos] != 0) continue;
        c.coeffs[pos] = (rng() & 1) ? 1 : -1;
        ++placed;
    }
    return c;
}

TEST(TernaryMul, RowSumsMatchSchoolbookOnEveryKernel) {
    const std::vector<Case> cases = {
        {"zero", {}, 0, 1000},
        {"one", {{0, 1}}, 0, 1 << 30},                      // the identity, full-width x
        {"minus x^1023", {{N - 1, -1}}, 0, 1 << 30},        // every coefficient wraps but one
        {"x and -x^1023", {{1, 1}, {N - 1, -1}}, 0, 1 << 29},
        {"ends of blocks", {{63, 1}, {64, -1}, {511, 1}, {512, 1}, {960, -1}}, 0, 1 << 26},
        {"set A weight", {}, 16, 1 << 12},
        {"set B weight", {}, 36, 1 << 12},
        {"set C weight", {}, 87, 1 << 13},
        {"dense", {}, N, 1 << 20},                           // every coefficient nonzero
        // Products within int16_t (the 16-bit rows): the sets' c (s + 2^8 e)
        // and c t1, and one whose operand wraps modulo 2^16 though its product
        // does not.
        {"set A weight, 16-bit", {}, 16, 2047},
        {"set B weight, 16-bit", {}, 36, 910},
        {"one, 16-bit edges", {{0, 1}, {N - 1, -1}}, 0, INT16_MAX},
        {"x^5, wrapping operand", {{5, 1}}, 0, 1 << 30},
    };
    std::mt19937_64 rng(41);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const poly c = ternary_of(k, rng);
        const poly x = test::random_poly(rng, -k.x_bound, k.x_bound);
        ternary_support s;
        ternary_support_of(&s, &c);
        const std::vector<int64_t> want = schoolbook(c, x);

        // Every table this CPU runs (the portable one first), the dispatching
        // entry and the operand form.
        using mul_fn = std::function<void(poly*, const ternary_support&, const poly*)>;
        std::vector<std::pair<std::string, mul_fn>> kernels = {
            {"dispatch", [](poly* r, const ternary_support& cs, const poly* xs) { poly_mul_ternary(r, cs, xs); }},
            {"operand form", [](poly* r, const ternary_support& cs, const poly* xs) {
                 ternary_operand o;
                 ternary_operand_of(&o, xs);
                 poly_mul_ternary(r, cs, o);
             }}};
        for (const native::backend* be : native::all()) {
            if (!be->runs()) continue;
            kernels.emplace_back(be->name, [be](poly* r, const ternary_support& cs, const poly* xs) {
                ternary_detail::mul(*be, r, cs, xs);
            });
        }
        // The 16-bit rows where every product lies within int16_t (x may not).
        bool fits16 = true;
        for (const int64_t v : want) fits16 = fits16 && v >= INT16_MIN && v <= INT16_MAX;
        if (fits16) {
            kernels.emplace_back("16-bit operand form", [](poly* r, const ternary_support& cs, const poly* xs) {
                ternary_operand16 o;
                ternary_operand_of(&o, xs);
                poly_mul_ternary(r, cs, o);
            });
            for (const native::backend* be : native::all()) {
                if (!be->runs()) continue;
                kernels.emplace_back(std::string(be->name) + " 16-bit",
                                     [be](poly* r, const ternary_support& cs, const poly* xs) {
                                         ternary_detail::mul16(*be, r, cs, xs);
                                     });
            }
        }
        for (const auto& [name, fn] : kernels) {
            SCOPED_TRACE(name.c_str());
            poly r;
            fn(&r, s, &x);
            for (int i = 0; i < N; ++i) ASSERT_EQ(r.coeffs[i], want[static_cast<size_t>(i)]) << i;
            poly in_place = x;  // r may be x
            fn(&in_place, s, &in_place);
            for (int i = 0; i < N; ++i) ASSERT_EQ(in_place.coeffs[i], r.coeffs[i]) << i;
        }
    }
}

// The row kernel of each fast table on any ext (not only the -x, x form),
// sums wrapping modulo 2^32: the portable loop's bits, for supports from
// empty to dense, rows from both ends of ext and the edges of the AVX-512
// kernel's 128-sum blocks.
class TernaryRows : public test::FastTable {};
TAMOK_TEST_FAST_TABLES(TernaryRows);

TEST_P(TernaryRows, MatchPortableWhereSumsWrap) {
    std::mt19937_64 rng(47);
    const std::vector<Case> cases = {
        {"empty", {}, 0, 0},
        {"first and last positions", {{0, 1}, {N - 1, -1}}, 0, 0},
        {"block edges", {{127, -1}, {128, 1}, {895, 1}, {896, -1}}, 0, 0},
        {"16-bit block edges", {{255, 1}, {256, -1}, {767, -1}, {768, 1}}, 0, 0},
        {"set C weight", {}, 87, 0},
        {"half", {}, N / 2, 0},
        {"dense", {}, N, 0},
    };
    for (const Case& k : cases) {
        for (int fill = 0; fill < 3; ++fill) {
            SCOPED_TRACE(::testing::Message() << k.name << " fill=" << fill);
            const poly c = ternary_of(k, rng);
            ternary_support s;
            ternary_support_of(&s, &c);
            // Random words, INT32_MAX everywhere, INT32_MIN everywhere: the
            // sums wrap many times over.
            alignas(64) int32_t ext[2 * N];
            for (int32_t& e : ext) {
                e = fill == 0 ? static_cast<int32_t>(static_cast<uint32_t>(rng())) : fill == 1 ? INT32_MAX : INT32_MIN;
            }
            int32_t want[N], got[N];
            native::portable().ternary_rows(want, s, ext);
            fast().ternary_rows(got, s, ext);
            for (int i = 0; i < N; ++i) ASSERT_EQ(got[i], want[i]) << i;
            // The 16-bit rows on the same words' low halves: the low halves of
            // the 32-bit sums, sign-extended.
            alignas(64) int16_t ext16[2 * N];
            for (int i = 0; i < 2 * N; ++i) ext16[i] = static_cast<int16_t>(ext[i]);
            const std::vector<int32_t> want32(want, want + N);
            native::portable().ternary_rows16(want, s, ext16);
            for (int i = 0; i < N; ++i) ASSERT_EQ(want[i], static_cast<int16_t>(want32[static_cast<size_t>(i)])) << i;
            fast().ternary_rows16(got, s, ext16);
            for (int i = 0; i < N; ++i) ASSERT_EQ(got[i], want[i]) << "16-bit " << i;
        }
    }
}

// The mask words of each fast table equal the portable loop's, for ternary
// polys of every weight and for values next to +-1 that must not count.
class TernaryMasks : public test::FastTable {};
TAMOK_TEST_FAST_TABLES(TernaryMasks);

TEST_P(TernaryMasks, MatchPortable) {
    std::mt19937_64 rng(43);
    for (int weight : {0, 1, 16, 36, 87, 512, N}) {
        for (bool noise : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "weight=" << weight << " noise=" << noise);
            const Case k{"", {}, weight, 1};
            poly c = ternary_of(k, rng);
            if (noise) {
                // 2, -2, INT32_MIN and INT32_MAX where c is zero: neither +1 nor -1.
                const int32_t others[] = {2, -2, INT32_MIN, INT32_MAX, 0x7FFFFFFE, -0x7FFFFFFF};
                for (int i = 0; i < N; ++i) {
                    if (c.coeffs[i] == 0) c.coeffs[i] = others[rng() % 6];
                }
            }
            uint64_t p1[ternary_detail::kMaskWords], m1[ternary_detail::kMaskWords];
            uint64_t p2[ternary_detail::kMaskWords], m2[ternary_detail::kMaskWords];
            native::portable().ternary_masks(&c, p1, m1);
            fast().ternary_masks(&c, p2, m2);
            int count = 0;
            for (int w = 0; w < ternary_detail::kMaskWords; ++w) {
                ASSERT_EQ(p1[w], p2[w]) << w;
                ASSERT_EQ(m1[w], m2[w]) << w;
                count += std::popcount(p1[w]) + std::popcount(m1[w]);
            }
            ASSERT_EQ(count, weight);
        }
    }
}

// The support of polys of every weight, up to every coefficient set (the
// list then fills pos), against a scan of the coefficients.
TEST(TernaryMul, SupportOfEveryWeight) {
    std::mt19937_64 rng(44);
    for (const int weight : {0, 1, 36, 87, 300, 700, N - 1, N}) {
        for (const int32_t only : {0, 1, -1}) {
            SCOPED_TRACE(::testing::Message() << "weight=" << weight << " only=" << only);
            const Case k{"", {}, weight, 1};
            poly c = ternary_of(k, rng);
            // only != 0: every nonzero coefficient that sign (all +1s or all -1s).
            if (only != 0) {
                for (int32_t& x : c.coeffs) x = x != 0 ? only : 0;
            }
            std::vector<uint16_t> want;
            for (const int32_t sign : {1, -1}) {
                for (int i = 0; i < N; ++i) {
                    if (c.coeffs[i] == sign) want.push_back(static_cast<uint16_t>(i));
                }
            }
            ternary_support s;
            ternary_support_of(&s, &c);
            ASSERT_EQ(s.plus + s.minus, weight);
            int plus = 0;
            for (const int32_t x : c.coeffs) plus += x == 1;
            ASSERT_EQ(s.plus, plus);
            ASSERT_EQ(std::vector<uint16_t>(s.pos, s.pos + weight), want);
        }
    }
}

TEST(TernaryMul, SupportListsPlusThenMinusInOrder) {
    poly c{};
    const int plus[] = {0, 5, 700, N - 1};
    const int minus[] = {3, 64, 1000};
    for (int p : plus) c.coeffs[p] = 1;
    for (int m : minus) c.coeffs[m] = -1;
    ternary_support s;
    ternary_support_of(&s, &c);
    ASSERT_EQ(s.plus, 4);
    ASSERT_EQ(s.minus, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.pos[i], plus[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.pos[4 + i], minus[i]);

    const poly zero{};
    ternary_support_of(&s, &zero);
    EXPECT_EQ(s.plus + s.minus, 0);
}

}  // namespace
}  // namespace tamok
