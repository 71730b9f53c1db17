// SPDX-License-Identifier: Apache-2.0 OR MIT
// The one-pass checks of a signing attempt, on every table, against the
// steps they replace one by one: split and reduce, norm checks; shift, norm
// check, add and make_hint.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "arith/polyops.h"
#include "native/api.h"
#include "tests/native/backends.h"
#include "encode/hint.h"
#include "platform/cpu.h"

namespace tamok::TAMOK_SET_NS {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t word(int32_t v) { return static_cast<uint32_t>(v); }

bool same(const poly& a, const poly& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct split_row {
    int32_t x_shift, k, w_bound, z_bound;
};

struct split_result {
    poly z, w;
    bool w_over, z_over;
};

// z += x reduced centred modulo 2^s; w += the rest of x over 2^s, reduced
// centred modulo 2^k; both norm checks.
split_result split_by_steps(poly z, poly w, const poly& x, const split_row& r) {
    poly lo, hi;
    poly_reduce_pow2(&lo, &x, r.x_shift);
    poly_sub(&hi, &x, &lo);
    poly_compress(&hi, r.x_shift);  // exact: a multiple of 2^s
    poly_add(&z, &z, &lo);
    poly_add(&w, &w, &hi);
    poly_reduce_pow2(&w, &w, r.k);
    return {z, w, poly_check_norm(&w, r.w_bound) != 0, poly_check_norm(&z, r.z_bound) != 0};
}

// z_out[p] = z_value and, with w_value inside the reduced range, w_out[p] =
// w_value, whatever x[p] is.
void plant(poly& z, poly& w, const poly& x, const split_row& r, int p, int32_t z_value, int32_t w_value) {
    poly lo, hi;
    poly_reduce_pow2(&lo, &x, r.x_shift);
    poly_sub(&hi, &x, &lo);
    poly_compress(&hi, r.x_shift);
    z.coeffs[p] = wrap(word(z_value) - word(lo.coeffs[p]));
    w.coeffs[p] = wrap(word(w_value) - word(hi.coeffs[p]));
}

void expect_split(const split_result& want, const poly& z, const poly& w, const split_check_flags& f,
                  const char* which) {
    EXPECT_TRUE(same(z, want.z)) << which << ": z";
    EXPECT_TRUE(same(w, want.w)) << which << ": w";
    EXPECT_EQ(f.w_over != 0, want.w_over) << which << ": w flag";
    EXPECT_EQ(f.z_over != 0, want.z_over) << which << ": z flag";
}

// Each table's pass (the test parameter) and the dispatching entry.
class SplitCheck : public test::AnyTable {};
TAMOK_TEST_ALL_TABLES(SplitCheck);
class CarryHint : public test::AnyTable {};
TAMOK_TEST_ALL_TABLES(CarryHint);

TEST_P(SplitCheck, EqualsTheStepsOneByOne) {
    const int32_t k = TAMOK_SIGN_LOG_GAMMA2 + 1;
    const split_row rows[] = {
        {9, k, kParams.r0_bound, kParams.z_bound},  // this set's attempt
        {1, 1, 1, 1},                               // narrowest: w in [-1, 0], only 0 passes
        {31, 31, (1 << 30) - 1, kMax},              // widest
        {5, 20, 1000, 1},                           // z passes only at 0
    };
    std::mt19937_64 rng(41);
    int trials = 0, w_flags = 0, z_flags = 0;
    for (const split_row& r : rows) {
        // Planted results: at the bound, just inside, and the extremes; w
        // stays inside its reduced range.
        const int32_t w_top = wrap((1u << (r.k - 1)) - 1u), w_bottom = wrap(0u - (1u << (r.k - 1)));
        const int32_t w_values[] = {r.w_bound <= w_top ? r.w_bound : w_top, -r.w_bound, r.w_bound - 1,
                                    -(r.w_bound - 1) > w_bottom ? -(r.w_bound - 1) : w_bottom, w_bottom, 0};
        const int32_t z_values[] = {r.z_bound, r.z_bound == kMax ? kMin + 1 : -r.z_bound, r.z_bound - 1,
                                    -(r.z_bound - 1), kMin, kMax, 0};
        for (const int p : {0, 7, 8, 511, TAMOK_N - 1}) {
            for (const int32_t wv : w_values) {
                for (const int32_t zv : z_values) {
                    SCOPED_TRACE(::testing::Message() << "x_shift=" << r.x_shift << " k=" << r.k << " p=" << p
                                                      << " w=" << wv << " z=" << zv);
                    // x any words; every other coefficient's results 0.
                    poly z, w, x;
                    for (int32_t& v : x.coeffs) v = wrap(static_cast<uint32_t>(rng()));
                    for (int i = 0; i < TAMOK_N; ++i) plant(z, w, x, r, i, 0, 0);
                    plant(z, w, x, r, p, zv, wv);
                    const split_result want = split_by_steps(z, w, x, r);
                    ++trials;
                    w_flags += want.w_over;
                    z_flags += want.z_over;

                    poly zp = z, wp = w;
                    expect_split(want, zp, wp,
                                 table().split_check(&zp, &wp, &x, r.x_shift, r.k, r.w_bound, r.z_bound),
                                 table().name);
                    zp = z, wp = w;
                    expect_split(want, zp, wp, poly_split_check(&zp, &wp, &x, r.x_shift, r.k, r.w_bound, r.z_bound),
                                 "dispatched");
                }
            }
        }
    }
    // The table reaches both outcomes of both flags.
    EXPECT_GT(w_flags, 0);
    EXPECT_LT(w_flags, trials);
    EXPECT_GT(z_flags, 0);
    EXPECT_LT(z_flags, trials);
}

// Random rows of the attempt's own sizes: r0 anywhere in the reduced range,
// z and w updates as the scheme forms them.
TEST_P(SplitCheck, RandomAttemptRows) {
    const int32_t k = TAMOK_SIGN_LOG_GAMMA2 + 1;
    const split_row r{9, k, kParams.r0_bound, kParams.z_bound};
    std::mt19937_64 rng(42);
    for (int trial = 0; trial < 40; ++trial) {
        poly z, w, x;
        for (int i = 0; i < TAMOK_N; ++i) {
            const int32_t cs = static_cast<int32_t>(rng() % 511) - 255, ce = static_cast<int32_t>(rng() % 511) - 255;
            x.coeffs[i] = cs + ce * 512;
            z.coeffs[i] = static_cast<int32_t>(rng() % (2 * uint64_t{kParams.z_bound})) - kParams.z_bound +
                          (trial % 3 == 0 ? 256 : 0);
            w.coeffs[i] = wrap(static_cast<uint32_t>(rng()));
        }
        const split_result want = split_by_steps(z, w, x, r);
        poly zp = z, wp = w;
        expect_split(want, zp, wp, poly_split_check(&zp, &wp, &x, r.x_shift, r.k, r.w_bound, r.z_bound), "dispatched");
        zp = z, wp = w;
        expect_split(want, zp, wp, table().split_check(&zp, &wp, &x, r.x_shift, r.k, r.w_bound, r.z_bound),
                     table().name);
    }
}

struct carry_result {
    poly h;
    uint32_t weight;
    bool over;
};

// u = ct0 << shift; its norm check; then make_hint(r, r + u).
carry_result carry_by_steps(const poly& r, poly ct0, int32_t shift) {
    poly_shift(&ct0, shift);
    carry_result out{};
    out.over = poly_check_norm(&ct0, kParams.ct0_bound) != 0;
    poly sum;
    poly_add(&sum, &r, &ct0);
    out.weight = poly_make_hint(&out.h, &r, &sum);
    return out;
}

TEST_P(CarryHint, EqualsTheStepsOneByOne) {
    constexpr int32_t shift = TAMOK_SIGN_LOG_Q - TAMOK_SIGN_LOG_P;
    constexpr int32_t bound = kParams.ct0_bound, g2 = 1 << TAMOK_SIGN_LOG_GAMMA2;
    // ct0 planted so that u lands on either side of the bound, or at the
    // extremes of what a shift of a 32-bit word can give.
    const int32_t inside = (bound - 1) >> shift, over = (bound + (1 << shift) - 1) >> shift;
    const int32_t planted[] = {inside, -inside, over, -over, wrap(1u << (31 - shift)), 0};
    std::mt19937_64 rng(43);
    int overs = 0, trials = 0;
    uint32_t hints = 0;
    for (const int p : {0, 9, 300, TAMOK_N - 1}) {
        for (const int32_t c : planted) {
            SCOPED_TRACE(::testing::Message() << "p=" << p << " ct0=" << c);
            poly r, ct0;
            for (int i = 0; i < TAMOK_N; ++i) {
                // r0 across the reduced range, a share right at the high-part
                // edges +-g2 (and one step either side), u small or near the bound.
                int32_t v = static_cast<int32_t>(rng() % (2 * uint64_t{g2})) - g2;
                if (i % 5 == 0) v = (i % 2 ? g2 : -g2) + static_cast<int32_t>(rng() % 3) - 1;
                r.coeffs[i] = v;
                ct0.coeffs[i] = i % 7 == 0 ? static_cast<int32_t>(rng() % (2 * uint64_t{inside} + 1)) - inside
                                           : static_cast<int32_t>(rng() % 9) - 4;
            }
            ct0.coeffs[p] = c;
            const carry_result want = carry_by_steps(r, ct0, shift);
            ++trials;
            overs += want.over;
            hints += want.weight;
            const auto check = [&](const poly& h, const uint32_t& weight, uint32_t flag, const char* which) {
                EXPECT_EQ(flag != 0, want.over) << which;
                // After an over-bound return the hints hold no meaning.
                if (want.over) return;
                EXPECT_TRUE(same(h, want.h)) << which << ": h";
                EXPECT_EQ(weight, want.weight + 5u) << which << ": weight";
            };
            poly h = r;
            uint32_t weight = 5;  // the weight adds on to what the caller holds
            check(h, weight, table().carry_hint(&h, &ct0, shift, bound, TAMOK_SIGN_LOG_GAMMA2, &weight),
                  table().name);
            h = r, weight = 5;
            check(h, weight, poly_carry_hint(&h, &ct0, shift, bound, TAMOK_SIGN_LOG_GAMMA2, &weight), "dispatched");
        }
    }
    EXPECT_GT(overs, 0);
    EXPECT_LT(overs, trials);
    EXPECT_GT(hints, 0u);
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
