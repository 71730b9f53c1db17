// The signing statistics of the counting build.
#include <algorithm>

#include "encode/hint.h"
#include "keys.h"

namespace tamok::TAMOK_SCHEME_NS::testing {
namespace {

struct counters {
    int64_t rounds, w, y, ct0, hint, max_hints;
    static counters now() {
        return {num_rounds, num_rejects_w, num_rejects_y, num_rejects_ct0, num_rejects_hint, max_hint_weight};
    }
};

// Over many signatures every rejection reason occurs, and the counts add up:
// each attempt is either the accepted one of its signature, a rejection
// counted under exactly one reason, or dropped for a failed challenge.
TEST(Statistics, CountAttemptsAndEveryRejectionReason) {
    seed_generator(9);
    const key_pair keys = make_keys();
    const counters before = counters::now();
    static ring h;
    int64_t signatures = 0, largest_accepted_weight = 0;
    std::vector<uint8_t> m(32);
    for (; signatures < 400; ++signatures) {
        m[0] = static_cast<uint8_t>(signatures);
        m[1] = static_cast<uint8_t>(signatures >> 8);
        const sn_bytes sn = sign(keys, m);
        ASSERT_EQ(ring_unpack_hint(&h, sn.data() + kParams.sig_h), 0);
        int64_t weight = 0;
        for (int j = 0; j < TAMOK_K; ++j) weight += std::count(h.x[j].coeffs, h.x[j].coeffs + TAMOK_N, 1);
        largest_accepted_weight = std::max(largest_accepted_weight, weight);
    }
    const counters after = counters::now();
    const int64_t rounds = after.rounds - before.rounds;
    const int64_t rejected = (after.w - before.w) + (after.y - before.y) + (after.ct0 - before.ct0) +
                             (after.hint - before.hint);
    EXPECT_GE(rounds, signatures);
    EXPECT_LE(rejected, rounds - signatures);
    // Challenge sampling practically never fails, so every other attempt is a counted rejection.
    EXPECT_EQ(rejected, rounds - signatures);
    EXPECT_GT(after.w - before.w, 0);
    EXPECT_GT(after.y - before.y, 0);
    EXPECT_GT(after.ct0 - before.ct0, 0);
    EXPECT_GT(after.hint - before.hint, 0);
    // Rejected attempts take part in the maximum too, so it may exceed OMEGA.
    EXPECT_GE(after.max_hints, largest_accepted_weight);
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
