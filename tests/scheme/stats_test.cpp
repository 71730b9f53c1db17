// SPDX-License-Identifier: Apache-2.0 OR MIT
// The signing statistics of the counting build.
#include <algorithm>
#include <cstdint>

#include "encode/hint.h"
#include "encode/ring_pack.h"
#include "keys.h"
#include "scheme/internal.h"
#include "tamok/sign_stats.h"

namespace tamok::TAMOK_SCHEME_NS::testing {
namespace {

struct counters {
    int64_t rounds, w, y, ct0, hint, max_hints;
    static counters now() {
        return {num_rounds, num_rejects_w, num_rejects_y, num_rejects_ct0, num_rejects_hint, max_hint_weight};
    }
    counters operator-(const counters& o) const {
        return {rounds - o.rounds, w - o.w, y - o.y, ct0 - o.ct0, hint - o.hint, max_hints};
    }
    int64_t rejected() const { return w + y + ct0 + hint; }
};

int hint_weight(const sn_bytes& sn) {
    static ring h;
    EXPECT_EQ(ring_unpack_hint(&h, sn.data() + kParams.sig_h), 0);
    int weight = 0;
    for (int j = 0; j < TAMOK_K; ++j) weight += static_cast<int>(std::count(h.x[j].coeffs, h.x[j].coeffs + TAMOK_N, 1));
    return weight;
}

// A key of this set whose t0 has every coefficient at an edge of its range,
// with pseudo-random signs. That makes c * t0 large: the carry check then
// fails often where it can fail at all, and the hints outnumber OMEGA where
// it cannot. Signatures made with it do not verify; only the counts matter.
key_pair key_with_extreme_t0(uint8_t tag) {
    seed_generator(tag);
    key_pair keys = make_keys();
    static ring t0;
    uint32_t x = 12345u + tag;
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) {
            x = x * 1103515245u + 12345u;
            t0.x[j].coeffs[i] = (x >> 16) & 1 ? (1 << (TAMOK_SIGN_D - 1)) - 1 : -(1 << (TAMOK_SIGN_D - 1));
        }
    }
    ring_pack(keys.sk.data() + kParams.sk_t0, &t0, TAMOK_SIGN_D);
    return keys;
}

// Each attempt is the accepted one of its signature, a rejection counted
// under exactly one reason, or dropped for a failed challenge (which
// practically never happens).
// The address of x as the program has it at run time. The compiler takes
// two differently named objects for distinct and may fold a comparison of
// their addresses to false, alias or not; read back through a volatile, the
// address is compared as it is.
uintptr_t address(const int32_t& x) {
    const volatile uintptr_t a = reinterpret_cast<uintptr_t>(&x);
    return a;
}

// The C names of <tamok/sign_stats.h> are the set's own counters, not
// copies: ELF's weak aliases and the assembler's second names elsewhere
// (scheme/counters.cpp) must both land on the same storage.
TEST(Statistics, CNamesAreTheSetsCounters) {
    EXPECT_EQ(address(::num_rounds), address(num_rounds));
    EXPECT_EQ(address(::num_rejects_w), address(num_rejects_w));
    EXPECT_EQ(address(::num_rejects_y), address(num_rejects_y));
    EXPECT_EQ(address(::num_rejects_ct0), address(num_rejects_ct0));
    EXPECT_EQ(address(::num_rejects_hint), address(num_rejects_hint));
    EXPECT_EQ(address(::max_hint_weight), address(max_hint_weight));
}

TEST(Statistics, AttemptsAddUp) {
    seed_generator(9);
    const key_pair keys = make_keys();
    const counters before = counters::now();
    constexpr int kSignatures = 100;
    int largest_accepted_weight = 0;
    std::vector<uint8_t> m(32);
    for (int n = 0; n < kSignatures; ++n) {
        m[0] = static_cast<uint8_t>(n);
        largest_accepted_weight = std::max(largest_accepted_weight, hint_weight(sign(keys, m)));
    }
    const counters d = counters::now() - before;
    EXPECT_GT(d.rounds, kSignatures);
    EXPECT_EQ(d.rejected(), d.rounds - kSignatures);
    // The two common reasons occur in every set within a hundred signatures.
    EXPECT_GT(d.w, 0);
    EXPECT_GT(d.y, 0);
    // Rejected attempts take part in the maximum too, so it may exceed OMEGA.
    EXPECT_GE(d.max_hints, largest_accepted_weight);
}

// The carry and hint checks rarely fail with a real key; with extreme t0
// they fail in most attempts that reach them.
TEST(Statistics, CarryAndHintRejectionsAreCounted) {
    const key_pair keys = key_with_extreme_t0(11);
    const counters before = counters::now();
    int signed_ok = 0;
    std::vector<uint8_t> m(8);
    for (int n = 0; n < 6; ++n) {
        m[0] = static_cast<uint8_t>(n);
        sn_bytes sn;
        uint64_t sn_len = 0;
        signed_ok += sig_sign(keys.sk.data(), keys.sk.size(), m.data(), m.size(), sn.data(), &sn_len) == 0;
    }
    const counters d = counters::now() - before;
    EXPECT_EQ(d.rejected(), d.rounds - signed_ok);

    // |2^shift c t0| <= TAU 2^(D-1) 2^shift; in set A that is exactly gamma2,
    // and t0 stays below 2^(D-1), so the carry check cannot fail there.
    constexpr bool carry_can_fail =
        (int64_t{TAMOK_SIGN_TAU} << (TAMOK_SIGN_D - 1 + detail::kShift)) > kParams.ct0_bound;
    if (carry_can_fail) {
        EXPECT_GT(d.ct0, 0);
    } else {
        EXPECT_EQ(d.ct0, 0);
        EXPECT_GT(d.hint, 0);
    }
}

// With extreme t0 in set B every attempt fails the carry check: after the
// 128 distinct nonces signing gives up, writes nothing and has counted every
// attempt it made.
TEST(Statistics, SigningGivesUpAfterEveryNonceWasRejected) {
    if (TAMOK_K != 2) GTEST_SKIP() << "the forced rejection is reliable in set B";
    const key_pair keys = key_with_extreme_t0(12);
    const counters before = counters::now();
    sn_bytes sn;
    sn.fill(0x3C);
    uint64_t sn_len = 99;
    const uint8_t m[1] = {0};
    EXPECT_EQ(sig_sign(keys.sk.data(), keys.sk.size(), m, sizeof m, sn.data(), &sn_len), -1);
    EXPECT_EQ(sn_len, 99u);
    EXPECT_TRUE(std::all_of(sn.begin(), sn.end(), [](uint8_t b) { return b == 0x3C; }));
    const counters d = counters::now() - before;
    EXPECT_EQ(d.rounds, detail::kMaxAttempts);
    EXPECT_EQ(d.rejected(), detail::kMaxAttempts);
}

TEST(Statistics, RefusedCallCountsNothing) {
    seed_generator(10);
    const key_pair keys = make_keys();
    const counters before = counters::now();
    sn_bytes sn;
    uint64_t sn_len;
    EXPECT_EQ(sig_sign(keys.sk.data(), keys.sk.size() - 1, nullptr, 0, sn.data(), &sn_len), -1);
    EXPECT_EQ(counters::now().rounds, before.rounds);
}

}  // namespace
}  // namespace tamok::TAMOK_SCHEME_NS::testing
