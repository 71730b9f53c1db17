// SPDX-License-Identifier: Apache-2.0 OR MIT
// The packed w1 of a hinted commitment in one pass, on every table,
// against the steps it replaces one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "arith/polyops.h"
#include "tests/native/backends.h"
#include "encode/hint.h"
#include "encode/pack.h"
#include "encode/rounding.h"
#include "platform/cpu.h"

namespace tamok {
namespace {

using Bytes = std::vector<uint8_t>;

// shift, subtract, power2round, apply_hint, pack.
Bytes by_steps(const poly& w, const poly* v, int32_t v_shift, const poly& h, int32_t d, uint32_t bits) {
    poly x = w, r0, r1;
    if (v != nullptr) {
        poly t = *v;
        poly_shift(&t, v_shift);
        poly_sub(&x, &w, &t);
    }
    poly_power2round(&r0, &r1, &x, d);
    poly_apply_hint(&r1, &r0, &h);
    Bytes out(128 * bits);
    poly_pack(out.data(), &r1, bits);
    return out;
}

// w spans every 32-bit value, with a share of coefficients whose low part
// sits on the rounding edges (-2^(d-1), -1, 0, 2^(d-1) - 1); v is small or
// full-width; h is mostly zero, its nonzero values any word (all count as 1).
void fill(std::mt19937_64& rng, poly& w, poly& v, poly& h, int32_t d) {
    const uint32_t half = 1u << (d - 1);
    const uint32_t edges[] = {0u - half, 0u - 1u, 0u, half - 1u};
    for (int i = 0; i < TAMOK_N; ++i) {
        uint32_t x = static_cast<uint32_t>(rng());
        if (i % 4 == 0) x = (x & ~((half << 1) - 1u)) + edges[(i / 4) % 4];
        w.coeffs[i] = static_cast<int32_t>(x);
        v.coeffs[i] = static_cast<int32_t>(i % 3 == 0 ? rng() : rng() % 4096 - 2048);
        const uint64_t r = rng();
        h.coeffs[i] = r % 8 == 0 ? static_cast<int32_t>(r >> 32) | 1 : 0;
    }
}

// The portable pass, each table's entry (the test parameter) where it takes
// the width, and the dispatching entry. A table with an entry of its own
// takes some of these widths; where it takes none it writes nothing.
class PackHintedW1 : public test::AnyTable {};
TAMOK_TEST_ALL_TABLES(PackHintedW1);

TEST_P(PackHintedW1, EqualsTheStepsOneByOne) {
    int taken = 0;
    struct row {
        uint32_t bits;
        int32_t d, v_shift;
    };
    // The three sets' (W1_BITS, LOG_GAMMA2 + 1) with their t1 shifts, and
    // every width the vector pass takes.
    const row rows[] = {{6, 18, 11}, {5, 19, 13}, {3, 21, 14}, {1, 23, 0}, {2, 22, 31},
                        {4, 20, 5},  {7, 17, 9},  {8, 16, 16}, {8, 1, 1},   {1, 31, 30}};
    std::mt19937_64 rng(2027);
    for (const row& r : rows) {
        for (int form = 0; form < 3; ++form) {
            // 0: w alone; 1: w - (v << v_shift); 2: w - (v << v_shift) without hints (h null).
            SCOPED_TRACE(::testing::Message() << "bits=" << r.bits << " d=" << r.d << " v_shift=" << r.v_shift
                                              << " form=" << form);
            poly w, v, h;
            fill(rng, w, v, h, r.d);
            const poly* vp = form != 0 ? &v : nullptr;
            if (form == 2) h = poly{};
            const Bytes want = by_steps(w, vp, r.v_shift, h, r.d, r.bits);
            const poly* hp = form == 2 ? nullptr : &h;
            Bytes got(want.size() + 1, 0xA5);  // one guard byte
            hint_detail::pack_hinted_w1_portable(got.data(), &w, vp, r.v_shift, hp, r.d, r.bits);
            EXPECT_EQ(Bytes(got.begin(), got.end() - 1), want) << "portable";
            EXPECT_EQ(got.back(), 0xA5) << "portable wrote past its 128 * bits bytes";
            got.assign(want.size() + 1, 0xA5);
            if (table().pack_hinted_w1(got.data(), &w, vp, r.v_shift, hp, r.d, r.bits)) {
                ++taken;
                EXPECT_EQ(Bytes(got.begin(), got.end() - 1), want) << table().name;
                EXPECT_EQ(got.back(), 0xA5) << table().name << " wrote past its 128 * bits bytes";
            } else {
                EXPECT_EQ(got, Bytes(want.size() + 1, 0xA5)) << table().name << " wrote though it took nothing";
            }
            got.assign(want.size(), 0);
            poly_pack_hinted_w1(got.data(), &w, vp, r.v_shift, hp, r.d, r.bits);
            EXPECT_EQ(got, want) << "dispatched";
        }
    }
    if (table().pack_hinted_w1 != native::portable().pack_hinted_w1) {
        EXPECT_GT(taken, 0);
    }
}

}  // namespace
}  // namespace tamok
