// SPDX-License-Identifier: Apache-2.0 OR MIT
// The challenge: a straightforward model from the XOF, and the placement
// driven through its seam with chosen index blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "encode/challenge.h"
#include "encode/challenge_internal.h"
#include "tamok/sign.h"

namespace tamok::TAMOK_SET_NS {
namespace {

constexpr int kFirst = TAMOK_N - TAMOK_SIGN_TAU;
using Block = std::vector<uint8_t>;

// An 80-byte block holding the given ten-bit indices (the rest 1023, which
// every j rejects), written bit by bit.
Block block_of(const std::vector<int>& indices) {
    std::vector<int> all(indices);
    all.resize(64, 1023);
    Block b(80, 0);
    for (int u = 0; u < 64; ++u)
        for (int t = 0; t < 10; ++t)
            if ((all[static_cast<size_t>(u)] >> t) & 1) b[static_cast<size_t>((10 * u + t) / 8)] |= static_cast<uint8_t>(1 << ((10 * u + t) % 8));
    return b;
}

struct Feed {
    std::vector<Block> blocks;
    size_t calls = 0;
    void operator()(uint8_t* out) {
        const Block& b = calls < blocks.size() ? blocks[calls] : blocks.back();
        std::memcpy(out, b.data(), 80);
        ++calls;
    }
};

int sign_of(const uint8_t* signs, int t) { return ((signs[t / 8] >> (t % 8)) & 1) ? -1 : 1; }

// Straightforward model: read the XOF output bit by bit, place as described.
int model(poly* c, const std::vector<uint8_t>& seed) {
    std::vector<uint8_t> in(seed);
    in.push_back(0);
    uint8_t signs[11];
    pseudoXOF(88, in.data(), in.size() * 8, signs);
    std::vector<int> idx;
    for (int ctr = 1; ctr <= 255; ++ctr) {
        in.back() = static_cast<uint8_t>(ctr);
        uint8_t blk[80];
        pseudoXOF(640, in.data(), in.size() * 8, blk);
        for (int u = 0; u < 64; ++u) {
            int x = 0;
            for (int t = 0; t < 10; ++t) x |= ((blk[(10 * u + t) / 8] >> ((10 * u + t) % 8)) & 1) << t;
            idx.push_back(x);
        }
    }
    std::vector<int> v(TAMOK_N, 0);
    size_t next = 0;
    for (int t = 0; t < TAMOK_SIGN_TAU; ++t) {
        const int j = kFirst + t;
        int x;
        do {
            if (next == idx.size()) return -1;
            x = idx[next++];
        } while (x > j);
        v[static_cast<size_t>(j)] = v[static_cast<size_t>(x)];
        v[static_cast<size_t>(x)] = sign_of(signs, t);
    }
    for (int i = 0; i < TAMOK_N; ++i) c->coeffs[i] = v[static_cast<size_t>(i)];
    return 0;
}

std::vector<uint8_t> random_seed(std::mt19937& rng) {
    std::vector<uint8_t> s(TAMOK_SIGN_CTILDE_LEN);
    for (auto& x : s) x = static_cast<uint8_t>(rng());
    return s;
}

TEST(SampleInBall, MatchesModelAndHasTauSigns) {
    std::mt19937 rng(12);
    for (int n = 0; n < 100; ++n) {
        const std::vector<uint8_t> seed = random_seed(rng);
        poly c, m;
        std::memset(&c, 0x33, sizeof c);
        ASSERT_EQ(poly_sampleInBall(&c, seed.data()), 0);
        ASSERT_EQ(model(&m, seed), 0);
        int nonzero = 0;
        for (int i = 0; i < TAMOK_N; ++i) {
            ASSERT_EQ(c.coeffs[i], m.coeffs[i]) << i;
            ASSERT_TRUE(c.coeffs[i] == 0 || c.coeffs[i] == 1 || c.coeffs[i] == -1);
            nonzero += c.coeffs[i] != 0;
        }
        ASSERT_EQ(nonzero, TAMOK_SIGN_TAU);
    }
}

TEST(SampleInBall, DeterministicAndLastSeedByteMatters) {
    std::mt19937 rng(13);
    std::vector<uint8_t> seed = random_seed(rng);
    poly a, b, c;
    ASSERT_EQ(poly_sampleInBall(&a, seed.data()), 0);
    ASSERT_EQ(poly_sampleInBall(&b, seed.data()), 0);
    seed.back() ^= 0x80;
    ASSERT_EQ(poly_sampleInBall(&c, seed.data()), 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_NE(std::memcmp(&a, &c, sizeof a), 0);
}

class Placement : public ::testing::Test {
protected:
    // Alternating signs: sign t is -1 for even t.
    uint8_t signs[11];
    void SetUp() override { std::memset(signs, 0x55, sizeof signs); }
    // Indices that place every remaining step at its own j, starting at step t.
    static std::vector<int> diagonal(int t) {
        std::vector<int> v;
        for (; t < TAMOK_SIGN_TAU; ++t) v.push_back(kFirst + t);
        return v;
    }
    static std::vector<Block> blocks_of(const std::vector<int>& indices) {
        std::vector<Block> out;
        for (size_t s = 0; s < indices.size(); s += 64)
            out.push_back(block_of(std::vector<int>(indices.begin() + static_cast<long>(s),
                                                    indices.begin() + static_cast<long>(std::min(indices.size(), s + 64)))));
        return out;
    }
};

TEST_F(Placement, IndexEqualToJAcceptedAboveJRejected) {
    std::vector<int> idx = {kFirst + 1, kFirst};  // j + 1 rejected, then j accepted
    const std::vector<int> rest = diagonal(1);
    idx.insert(idx.end(), rest.begin(), rest.end());
    Feed feed{blocks_of(idx)};
    poly c;
    ASSERT_EQ(ball_detail::place_signs(&c, signs, feed), 0);
    for (int i = 0; i < kFirst; ++i) ASSERT_EQ(c.coeffs[i], 0);
    for (int t = 0; t < TAMOK_SIGN_TAU; ++t) ASSERT_EQ(c.coeffs[kFirst + t], sign_of(signs, t)) << t;
}

TEST_F(Placement, IndexHittingAPlacedSignMovesItToJ) {
    std::vector<int> idx = {5, 5};  // step 0 puts sign 0 at 5; step 1 moves it to j and puts sign 1 at 5
    const std::vector<int> rest = diagonal(2);
    idx.insert(idx.end(), rest.begin(), rest.end());
    Feed feed{blocks_of(idx)};
    poly c;
    ASSERT_EQ(ball_detail::place_signs(&c, signs, feed), 0);
    EXPECT_EQ(c.coeffs[5], sign_of(signs, 1));
    EXPECT_EQ(c.coeffs[kFirst], 0);  // position 5 held 0 when step 0 ran at j = kFirst
    EXPECT_EQ(c.coeffs[kFirst + 1], sign_of(signs, 0));
    int nonzero = 0;
    for (int v : c.coeffs) nonzero += v != 0;
    EXPECT_EQ(nonzero, TAMOK_SIGN_TAU);
}

TEST_F(Placement, ExhaustionAfter255Blocks) {
    Feed feed{{Block(80, 0xFF)}};  // every index is 1023 > j
    poly c;
    EXPECT_EQ(ball_detail::place_signs(&c, signs, feed), -1);
    EXPECT_EQ(feed.calls, 255u);
}

TEST_F(Placement, LastIndicesInBlock255StillSucceed) {
    // 253 rejecting blocks, then blocks 254 and 255 whose very last index
    // completes the placement.
    std::vector<Block> blocks(253, Block(80, 0xFF));
    std::vector<int> last(128 - TAMOK_SIGN_TAU, 1023);
    const std::vector<int> d = diagonal(0);
    last.insert(last.end(), d.begin(), d.end());
    for (const Block& b : blocks_of(last)) blocks.push_back(b);
    ASSERT_EQ(blocks.size(), 255u);
    Feed feed{blocks};
    poly c;
    ASSERT_EQ(ball_detail::place_signs(&c, signs, feed), 0);
    EXPECT_EQ(feed.calls, 255u);
    for (int t = 0; t < TAMOK_SIGN_TAU; ++t) ASSERT_EQ(c.coeffs[kFirst + t], sign_of(signs, t));
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
