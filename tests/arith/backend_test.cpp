// SPDX-License-Identifier: Apache-2.0 OR MIT
// Every arithmetic kernel of each fast table against its portable twin,
// bit for bit, on random operands and on the extremes of each kernel's lazy
// input range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "native/api.h"
#include "arith/crt.h"
#include "arith/ntt.h"
#include "native/portable/kernels.h"
#include "platform/cpu.h"
#include "tests/arith/ref.h"
#include "tests/native/backends.h"

namespace tamok {
namespace {

using test::N;

struct Prime {
    const char* name;
    int32_t p, pinv, scale;
    const int32_t* zetas;
    const int32_t* twist;
};
const Prime kPrimes[] = {
    {"p1", TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1, precomputed_twist1},
    {"p2", TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2, precomputed_twist2},
};

// An inclusive range of operand values.
struct Range {
    int32_t lo, hi;
};

// The fillings of one operand that reach the ends of its range: constant at
// either end, alternating ends, random ends, values next to the ends, the
// reduction thresholds of the kernels (+-(p-1)/2, 0, +-1, clamped into the
// range), and uniform random values.
constexpr int kPatterns = 7;
poly fill(int pattern, Range r, int32_t p, std::mt19937_64& rng) {
    poly a;
    const int32_t c = (p - 1) / 2;
    const int64_t specials[] = {r.lo, int64_t{r.lo} + 1, -c - 1, -c, -c + 1, -1, 0, 1, c - 1, c, c + 1,
                                int64_t{r.hi} - 1, r.hi};
    std::uniform_int_distribution<int32_t> any(r.lo, r.hi), near(0, 3);
    for (int i = 0; i < N; ++i) {
        int64_t v = 0;
        switch (pattern) {
            case 0: v = r.lo; break;
            case 1: v = r.hi; break;
            case 2: v = (i & 1) ? r.hi : r.lo; break;
            case 3: v = (rng() & 1) ? r.hi : r.lo; break;
            case 4: v = (rng() & 1) ? int64_t{r.hi} - near(rng) : int64_t{r.lo} + near(rng); break;
            case 5: v = specials[static_cast<size_t>(i) % std::size(specials)]; break;
            default: v = any(rng); break;
        }
        v = std::max<int64_t>(r.lo, std::min<int64_t>(r.hi, v));
        a.coeffs[i] = static_cast<int32_t>(v);
    }
    return a;
}

// One kernel: the ranges of its operands for a prime, and a call that writes
// its result into the first operand's slot (in place, as the ring products use
// most kernels).
struct Kernel {
    const char* name;
    std::vector<Range> (*ranges)(int32_t p);
    void (*run)(const native::backend& be, const Prime& pr, std::vector<poly>& ops);
};

std::vector<Range> one_2p(int32_t p) { return {{-2 * p, 2 * p - 1}}; }
std::vector<Range> one_p(int32_t p) { return {{-p, p - 1}}; }
std::vector<Range> two_p(int32_t p) { return {{-p, p - 1}, {-p, p - 1}}; }
std::vector<Range> two_closed(int32_t p) { return {{-p, p}, {-p, p}}; }
std::vector<Range> acc_xy(int32_t p) { return {{-p, p - 1}, {-p, p}, {-p, p}}; }

const Kernel kKernels[] = {
    {"ntt", one_2p, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.ntt(&o[0], pr.p, pr.pinv, pr.zetas);
     }},
    {"invntt", one_p, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.invntt(&o[0], pr.p, pr.pinv, pr.scale, pr.zetas);
     }},
    {"invntt_unscaled", one_p, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.invntt_unscaled(&o[0], pr.p, pr.pinv, pr.zetas);
     }},
    {"basemul", two_closed, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.basemul(&o[0], &o[0], &o[1], pr.p, pr.pinv);
     }},
    {"add", two_p, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.add(&o[0], &o[0], &o[1], pr.p);
     }},
    {"sub", two_p, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.sub(&o[0], &o[0], &o[1], pr.p);
     }},
    {"final_reduce", one_p, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.final_reduce(&o[0], pr.p);
     }},
    {"twist", one_p, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.twist(&o[0], pr.twist, pr.p, pr.pinv);
     }},
    {"mul_acc", acc_xy, [](const native::backend& be, const Prime& pr, std::vector<poly>& o) {
         be.mul_acc(&o[0], &o[1], &o[2], pr.p, pr.pinv);
     }},
    {"crt", [](int32_t) { return std::vector<Range>{{-TAMOK_NTT_P1 + 1, TAMOK_NTT_P1 - 1},
                                                    {-TAMOK_NTT_P2 + 1, TAMOK_NTT_P2 - 1}}; },
     [](const native::backend& be, const Prime&, std::vector<poly>& o) { be.crt(&o[0], &o[0], &o[1]); }},
};

std::string first_difference(const poly& x, const poly& y) {
    for (int i = 0; i < N; ++i)
        if (x.coeffs[i] != y.coeffs[i])
            return "coeff " + std::to_string(i) + ": " + std::to_string(x.coeffs[i]) + " vs " +
                   std::to_string(y.coeffs[i]);
    return {};
}

// Each fast table in turn (the test parameter names it).
class FastBackend : public test::FastTable {};
TAMOK_TEST_FAST_TABLES(FastBackend);

// Every pair of fillings of the first two operands (the third runs one
// pattern ahead of the second), for each prime.
TEST_P(FastBackend, EveryKernelMatchesPortableOnItsWholeDomain) {
    for (const Kernel& k : kKernels) {
        for (const Prime& pr : kPrimes) {
            const std::vector<Range> ranges = k.ranges(pr.p);
            std::mt19937_64 rng(std::hash<std::string>{}(std::string(k.name) + pr.name));
            const bool single = ranges.size() == 1;
            const int combos = single ? kPatterns + 3 : kPatterns * kPatterns;
            for (int combo = 0; combo < combos; ++combo) {
                std::vector<poly> ops;
                for (size_t o = 0; o < ranges.size(); ++o) {
                    const int pattern = single ? std::min(combo, kPatterns - 1)
                                        : o == 0 ? combo % kPatterns
                                                 : (combo / kPatterns + static_cast<int>(o) - 1) % kPatterns;
                    ops.push_back(fill(pattern, ranges[o], pr.p, rng));
                }
                std::vector<poly> ref = ops, got = ops;
                k.run(native::portable(), pr, ref);
                k.run(fast(), pr, got);
                ASSERT_EQ(first_difference(ref[0], got[0]), "")
                    << k.name << " " << pr.name << " combination " << combo;
            }
        }
    }
}

// Products a b = 2^31 odd (mod 2^32) make the Montgomery quotient t exactly
// -2^31, the one value where a reduction by the positive inverse would return
// the other representative (off by p).
TEST_P(FastBackend, MontgomeryQuotientAtMinusTwoTo31) {
    for (const Prime& pr : kPrimes) {
        poly a, b, acc;
        for (int i = 0; i < N; ++i) {
            a.coeffs[i] = (2 * i + 1) << 15;
            b.coeffs[i] = (i & 1 ? -1 : 1) * ((2 * (i % 512) + 3) << 16);
            acc.coeffs[i] = i & 2 ? pr.p - 1 : -pr.p;
        }
        poly ref, got;
        native::portable().basemul(&ref, &a, &b, pr.p, pr.pinv);
        fast().basemul(&got, &a, &b, pr.p, pr.pinv);
        EXPECT_EQ(first_difference(ref, got), "") << "basemul " << pr.name;
        ref = acc, got = acc;
        native::portable().mul_acc(&ref, &a, &b, pr.p, pr.pinv);
        fast().mul_acc(&got, &a, &b, pr.p, pr.pinv);
        EXPECT_EQ(first_difference(ref, got), "") << "mul_acc " << pr.name;
    }
}

// The one-time choice: AVX-512 only on top of AVX2, each only where
// supported; with the vector kernels off, the rorx build of the portable
// table on a CPU that has BMI2.
TEST(NativeChoice, ActiveFollowsTheCpuDecision) {
    const native::backend* want = cpu::use_avx512()     ? native::find("avx512")
                                  : cpu::use_avx2()     ? native::find("avx2")
                                  : cpu::avx2_supported() ? native::find("portable-rorx")
                                                          : &native::portable();
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(&native::active(), want) << native::active().name;
    EXPECT_EQ(native::find("avx512") != nullptr, cpu::avx512_supported());
    EXPECT_EQ(native::find("avx2") != nullptr, cpu::avx2_supported());
    EXPECT_EQ(native::find("portable-rorx") != nullptr, cpu::avx2_supported());
    EXPECT_TRUE(!cpu::avx512_supported() || cpu::avx2_supported());
    EXPECT_EQ(native::all()[0], &native::portable());
    EXPECT_EQ(native::find("no such table"), nullptr);
}

// Every table fills every entry; only the optional lane kernels may be null,
// and a table with a digest kernel has the 16-lane one too.
TEST(NativeChoice, EveryTableFillsItsEntries) {
    for (const native::backend* be : native::all()) {
        SCOPED_TRACE(be->name);
        const void* const entries[] = {
            reinterpret_cast<const void*>(be->runs),          reinterpret_cast<const void*>(be->ntt),
            reinterpret_cast<const void*>(be->invntt),        reinterpret_cast<const void*>(be->invntt_unscaled),
            reinterpret_cast<const void*>(be->basemul),       reinterpret_cast<const void*>(be->add),
            reinterpret_cast<const void*>(be->sub),           reinterpret_cast<const void*>(be->final_reduce),
            reinterpret_cast<const void*>(be->twist),         reinterpret_cast<const void*>(be->mul_acc),
            reinterpret_cast<const void*>(be->crt),           reinterpret_cast<const void*>(be->ternary_masks),
            reinterpret_cast<const void*>(be->ternary_rows),  reinterpret_cast<const void*>(be->pack_leading),
            reinterpret_cast<const void*>(be->unpack_leading), reinterpret_cast<const void*>(be->pack_hinted_w1),
            reinterpret_cast<const void*>(be->nonzero_mask64), reinterpret_cast<const void*>(be->check_norm),
            reinterpret_cast<const void*>(be->split_check),   reinterpret_cast<const void*>(be->carry_hint),
            reinterpret_cast<const void*>(be->compress),      reinterpret_cast<const void*>(be->compress_x8),
            reinterpret_cast<const void*>(be->round_split),   reinterpret_cast<const void*>(be->round_split_pack),
            reinterpret_cast<const void*>(be->ternary_rows16),
        };
        for (const void* e : entries) EXPECT_NE(e, nullptr);
        EXPECT_GE(be->min_lanes, 1);
        EXPECT_LE(be->min_lanes, sm3::kLanes);
        EXPECT_TRUE(be->compress_digests == nullptr || be->compress_x16 != nullptr);
    }
}

// The exported functions give the portable bits whichever backend they run.
TEST(ArithBackend, ExportedFunctionsMatchPortable) {
    std::mt19937_64 rng(5);
    for (const Prime& pr : kPrimes) {
        const poly a = fill(kPatterns - 1, {-2 * pr.p, 2 * pr.p - 1}, pr.p, rng);
        poly x = a, y = a;
        poly_ntt32(&x, pr.p, pr.pinv, pr.zetas);
        portable::poly_ntt32(&y, pr.p, pr.pinv, pr.zetas);
        ASSERT_EQ(first_difference(x, y), "") << pr.name;
        poly m, n;
        poly_basemul32(&m, &x, &x, pr.p, pr.pinv);
        portable::poly_basemul32(&n, &y, &y, pr.p, pr.pinv);
        ASSERT_EQ(first_difference(m, n), "") << pr.name;
        poly_invntt32(&m, pr.p, pr.pinv, pr.scale, pr.zetas);
        portable::poly_invntt32(&n, pr.p, pr.pinv, pr.scale, pr.zetas);
        ASSERT_EQ(first_difference(m, n), "") << pr.name;
        poly_conditional_final_reduce32(&m, pr.p);
        portable::poly_conditional_final_reduce32(&n, pr.p);
        ASSERT_EQ(first_difference(m, n), "") << pr.name;
    }
    const poly r1 = fill(kPatterns - 1, {-TAMOK_NTT_P1 + 1, TAMOK_NTT_P1 - 1}, TAMOK_NTT_P1, rng);
    const poly r2 = fill(kPatterns - 1, {-TAMOK_NTT_P2 + 1, TAMOK_NTT_P2 - 1}, TAMOK_NTT_P2, rng);
    poly c, d;
    poly_crt(&c, &r1, &r2);
    portable::poly_crt(&d, &r1, &r2);
    EXPECT_EQ(first_difference(c, d), "");
}

// The CRT near the ends of its output range [-(P-3)/2, (P+1)/2] and around
// multiples of 2^24, each class given by every representative of its residues
// in (-p, p): the fast kernels recombine differently (Garner's form), so the
// representative it picks is checked where the two forms could part.
TEST_P(FastBackend, CrtAtTheEndsOfItsRange) {
    const int64_t P = p1p2;
    const int64_t centres[] = {(P + 1) / 2, -(P - 3) / 2, 0, int64_t{1} << 23, -(int64_t{1} << 23),
                               int64_t{1} << 59, -(int64_t{1} << 59), TAMOK_NTT_P1, TAMOK_NTT_P2};
    poly r1{}, r2{};
    int n = 0;
    for (int64_t centre : centres) {
        for (int64_t off = -6; off <= 6; ++off) {
            int64_t v = centre + off;
            if (v > (P + 1) / 2) v -= P;
            if (v < -(P - 3) / 2) v += P;
            const int64_t a = test::modp(v, TAMOK_NTT_P1), b = test::modp(v, TAMOK_NTT_P2);
            for (int64_t x : {a, a - TAMOK_NTT_P1}) {
                for (int64_t y : {b, b - TAMOK_NTT_P2}) {
                    if (x <= -TAMOK_NTT_P1 || y <= -TAMOK_NTT_P2 || n == N) continue;
                    r1.coeffs[n] = static_cast<int32_t>(x);
                    r2.coeffs[n] = static_cast<int32_t>(y);
                    ++n;
                }
            }
        }
    }
    ASSERT_GT(n, 300);
    poly ref, got;
    portable::poly_crt(&ref, &r1, &r2);
    fast().crt(&got, &r1, &r2);
    EXPECT_EQ(first_difference(ref, got), "");
}

// A root table other than the two exported ones (here a copy) makes the fast
// transforms fall back to the portable code rather than to their lane tables.
TEST_P(FastBackend, TransformsWithAnotherRootTable) {
    std::vector<int32_t> zetas(tamok_sign_zetas1, tamok_sign_zetas1 + N);
    zetas[5] = 17;  // not a table the AVX2 kernel knows
    std::mt19937_64 rng(8);
    const Prime& pr = kPrimes[0];
    const poly a = fill(kPatterns - 1, {-pr.p, pr.p - 1}, pr.p, rng);
    poly x = a, y = a;
    fast().ntt(&x, pr.p, pr.pinv, zetas.data());
    portable::poly_ntt32(&y, pr.p, pr.pinv, zetas.data());
    EXPECT_EQ(first_difference(x, y), "");
    fast().invntt(&x, pr.p, pr.pinv, pr.scale, zetas.data());
    portable::poly_invntt32(&y, pr.p, pr.pinv, pr.scale, zetas.data());
    EXPECT_EQ(first_difference(x, y), "");
}

}  // namespace
}  // namespace tamok
