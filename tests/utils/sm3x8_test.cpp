// SPDX-License-Identifier: Apache-2.0 OR MIT
// The SM3 lane kernels and the XOF paths through them, held against the
// portable single-lane compression and the one-counter-at-a-time XOF.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hash/sm3x8.h"
#include "hash/testing.h"
#include "hash/xof.h"
#include "hash/xof_stream.h"
#include "tests/native/backends.h"
#include "platform/cpu.h"
#include "tests/utils/ref.h"

namespace tamok::test {
namespace {

// Each table this CPU runs (the test parameter), the portable one first.
class Sm3X16Table : public AnyTable {};
TAMOK_TEST_ALL_TABLES(Sm3X16Table);
class Sm3DigestsTable : public AnyTable {};
TAMOK_TEST_ALL_TABLES(Sm3DigestsTable);
class Sm3X8Table : public AnyTable {};
TAMOK_TEST_ALL_TABLES(Sm3X8Table);
class Sm3LanesTable : public AnyTable {};
TAMOK_TEST_ALL_TABLES(Sm3LanesTable);

// Only the vector tables have a kernel wider than eight lanes, and only
// they (and the rorx build of the portable table) replace the portable
// compressions.
TEST(Sm3Backend, LaneKernelsOfEachTable) {
    for (const native::backend* be : native::all()) {
        const std::string name = be->name;
        const bool vector = name == "avx2" || name == "avx512";
        EXPECT_EQ(be->compress_x16 != nullptr, vector) << name;
        EXPECT_EQ(be->compress_digests != nullptr, vector) << name;
        EXPECT_EQ(be->compress_digests_x32 != nullptr, name == "avx512") << name;
        EXPECT_EQ(be->compress == native::portable().compress, name == "portable") << name;
    }
    EXPECT_TRUE(!cpu::use_avx512() || cpu::use_avx2()) << "AVX-512 on while AVX2 is off";
}

// Lane l of the 16-lane kernel compresses its own blocks into its own state,
// for every lane count (the eight-lane halves and the lanes beyond the count
// that repeat lane 0 included); lanes beyond the count keep their states.
TEST_P(Sm3X16Table, EachLaneEqualsSingleLaneCompression) {
    std::mt19937_64 rng(25);
    constexpr int L = sm3::kMaxLanes;
    const native::backend* be = GetParam();
    if (be->compress_x16 == nullptr) GTEST_SKIP() << "table " << be->name << " has no 16-lane kernel";
    for (int lanes = 1; lanes <= L; ++lanes) {
        for (uint64_t nblocks : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << be->name << " lanes=" << lanes << " nblocks=" << nblocks);
            const Bytes mem = random_bytes(rng, static_cast<std::size_t>(L * (64 * nblocks + 3) + 1));
            const uint8_t* blocks[L];
            uint32_t st[L][8], want[L][8];
            for (int l = 0; l < L; ++l) {
                blocks[l] = mem.data() + 1 + (64 * nblocks + 3) * static_cast<std::size_t>(l);
                for (auto& w : st[l]) w = static_cast<uint32_t>(rng());
                std::memcpy(want[l], st[l], sizeof st[l]);
                if (l < lanes) native::portable().compress(want[l], blocks[l], nblocks);
            }
            be->compress_x16(st, blocks, lanes, nblocks);
            for (int l = 0; l < L; ++l) EXPECT_EQ(0, std::memcmp(st[l], want[l], sizeof st[l])) << "lane " << l;
        }
    }
}

// The digest kernels: lane l's digest is the single-lane compression of its
// blocks from its own starting state, stored big-endian; starting states are
// shared between lanes (as the XOF's counters of one message share theirs)
// and left unchanged, and no digest beyond the lane count is written. The
// 32-lane kernel for every count, its second set partly filled or empty.
using digests_fn = void (*)(const uint32_t* const*, const uint8_t* const*, int, uint64_t, uint8_t* const*);
void expect_digests_match_single_lane(const char* name, digests_fn kernel, int max_lanes, std::mt19937_64& rng) {
    constexpr int L = sm3::kWideLanes;
    for (int lanes = 1; lanes <= max_lanes; ++lanes) {
        for (uint64_t nblocks : {1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << name << " lanes=" << lanes << " nblocks=" << nblocks);
            const Bytes mem = random_bytes(rng, static_cast<std::size_t>(L * (64 * nblocks + 3) + 1));
            uint32_t starts[3][8];
            for (auto& st : starts)
                for (auto& w : st) w = static_cast<uint32_t>(rng());
            uint32_t starts_before[3][8];
            std::memcpy(starts_before, starts, sizeof starts);
            const uint8_t* blocks[L];
            const uint32_t* h0[L];
            uint8_t got[L][32], want[L][32];
            uint8_t* out[L];
            std::memset(got, 0xA5, sizeof got);
            std::memset(want, 0xA5, sizeof want);
            for (int l = 0; l < L; ++l) {
                blocks[l] = mem.data() + 1 + (64 * nblocks + 3) * static_cast<std::size_t>(l);
                h0[l] = starts[(l * 7) % 3];
                out[l] = got[l];
                if (l < lanes) {
                    uint32_t h[8];
                    std::memcpy(h, h0[l], sizeof h);
                    native::portable().compress(h, blocks[l], nblocks);
                    sm3_store_digest(h, want[l]);
                }
            }
            kernel(h0, blocks, lanes, nblocks, out);
            for (int l = 0; l < L; ++l) EXPECT_EQ(0, std::memcmp(got[l], want[l], 32)) << "lane " << l;
            EXPECT_EQ(0, std::memcmp(starts, starts_before, sizeof starts)) << "a starting state changed";
        }
    }
}

TEST_P(Sm3DigestsTable, EachLaneEqualsSingleLaneCompressionStoredBigEndian) {
    std::mt19937_64 rng(27);
    const native::backend* be = GetParam();
    if (be->compress_digests == nullptr) GTEST_SKIP() << "table " << be->name << " has no digest kernel";
    expect_digests_match_single_lane(be->name, be->compress_digests, sm3::kMaxLanes, rng);
}

TEST_P(Sm3DigestsTable, WideKernelEachLaneEqualsSingleLaneCompression) {
    std::mt19937_64 rng(29);
    const native::backend* be = GetParam();
    if (be->compress_digests_x32 == nullptr) GTEST_SKIP() << "table " << be->name << " has no 32-lane digest kernel";
    expect_digests_match_single_lane(be->name, be->compress_digests_x32, sm3::kWideLanes, rng);
}

// Lane l compresses its own blocks into its own state; lanes beyond the
// count keep their states. Blocks sit at odd addresses, every lane differs.
TEST_P(Sm3X8Table, EachLaneEqualsSingleLaneCompression) {
    std::mt19937_64 rng(21);
    const native::backend* be = GetParam();
    for (int lanes = 1; lanes <= 8; ++lanes) {
        for (uint64_t nblocks : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << be->name << " lanes=" << lanes << " nblocks=" << nblocks);
            const Bytes mem = random_bytes(rng, static_cast<std::size_t>(8 * 64 * nblocks + 8 * 3 + 1));
            const uint8_t* blocks[8];
            uint32_t st[8][8], want[8][8];
            for (int l = 0; l < 8; ++l) {
                blocks[l] = mem.data() + 1 + (64 * nblocks + 3) * static_cast<std::size_t>(l);
                for (auto& w : st[l]) w = static_cast<uint32_t>(rng());
                std::memcpy(want[l], st[l], sizeof st[l]);
                if (l < lanes) native::portable().compress(want[l], blocks[l], nblocks);
            }
            be->compress_x8(st, blocks, lanes, nblocks);
            for (int l = 0; l < 8; ++l) EXPECT_EQ(0, std::memcmp(st[l], want[l], sizeof st[l])) << "lane " << l;
        }
    }
}

// The standard's one-block example in all eight lanes at once, each lane
// from the IV: the lane kernel alone gives the published digest.
TEST_P(Sm3X8Table, StandardExampleInEveryLane) {
    uint8_t abc_block[64] = {'a', 'b', 'c', 0x80};
    abc_block[63] = 24;
    const Bytes want = hex("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    const native::backend* be = GetParam();
    uint32_t st[8][8];
    const uint8_t* blocks[8];
    for (int l = 0; l < 8; ++l) {
        std::memcpy(st[l], kSm3Iv.data(), sizeof st[l]);
        blocks[l] = abc_block;
    }
    be->compress_x8(st, blocks, 8, 1);
    for (int l = 0; l < 8; ++l) {
        Digest d{};
        sm3_store_digest(st[l], d.data());
        EXPECT_EQ(Bytes(d.begin(), d.end()), want) << be->name << " lane " << l;
    }
}

// Input lengths around the block edges (whole blocks at 512, the counter
// and padding in one final block up to a 415-bit tail, two from 416), in
// whole bytes and at bit granularity.
const uint64_t kInBits[] = {0,      1,          7,      8 * 31 + 3, 415,    416,    8 * 55,  8 * 55 + 5, 8 * 56,
                            8 * 63, 8 * 63 + 1, 8 * 64, 8 * 64 + 3, 8 * 65, 927,    928,     8 * 130,    8 * 131 - 3};

// Output lengths 256 n - 1, 256 n, 256 n + 1 and a non-multiple of 8 for
// n = 1 .. 18: every block count, full and partial lane batches of eight and
// of sixteen.
std::vector<uint64_t> out_lengths() {
    std::vector<uint64_t> v = {1, 5, 255};
    for (uint64_t n = 1; n <= 18; ++n) {
        for (uint64_t b : {256 * n - 1, 256 * n, 256 * n + 1, 256 * n + 100}) v.push_back(b);
    }
    return v;
}

// out_bits of output in a buffer with a guard after it that must stay.
template <class Fn>
Bytes guarded(uint64_t out_bits, Fn fn) {
    const std::size_t n = static_cast<std::size_t>((out_bits + 7) / 8);
    Bytes out(n + 16, 0xA5);
    fn(out.data());
    for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the end";
    out.resize(n);
    return out;
}

Bytes reference(uint64_t out_bits, const uint8_t* in, uint64_t in_bits) {
    return guarded(out_bits, [&](uint8_t* o) { sm3::xof_reference(out_bits, in, in_bits, o); });
}

TEST_P(Sm3LanesTable, XofMatchesReference) {
    std::mt19937_64 rng(22);
    const Bytes in = random_bytes(rng, 140);
    const native::backend* be = GetParam();
    for (uint64_t in_bits : kInBits) {
        for (uint64_t out_bits : out_lengths()) {
            SCOPED_TRACE(::testing::Message() << be->name << " in_bits=" << in_bits << " out_bits=" << out_bits);
            const Bytes want = reference(out_bits, in.data(), in_bits);
            EXPECT_EQ(guarded(out_bits, [&](uint8_t* o) { sm3::xof(*be, out_bits, in.data(), in_bits, o); }), want);
        }
    }
    // The exported entry on the dispatched backend.
    for (uint64_t out_bits : {512u, 6144u, 5632u, 4095u}) {
        EXPECT_EQ(guarded(out_bits, [&](uint8_t* o) { pseudoXOF(out_bits, in.data(), 8 * 66, o); }),
                  reference(out_bits, in.data(), 8 * 66));
    }
}

TEST_P(Sm3LanesTable, XofConcatMatchesReference) {
    std::mt19937_64 rng(23);
    const native::backend* be = GetParam();
    for (std::size_t total : {0u, 55u, 56u, 63u, 64u, 65u, 130u, 200u}) {
        const Bytes m = random_bytes(rng, total);
        for (std::size_t split : {std::size_t{0}, total / 3, total}) {
            for (uint64_t out_bits : {255u, 512u, 513u, 1024u, 2047u, 2304u, 4352u}) {
                SCOPED_TRACE(::testing::Message() << be->name << " total=" << total << " split=" << split
                                                  << " out_bits=" << out_bits);
                EXPECT_EQ(guarded(out_bits,
                                  [&](uint8_t* o) {
                                      sm3::xof_concat(*be, out_bits, m.data(), split, m.data() + split,
                                                      total - split, o);
                                  }),
                          reference(out_bits, m.data(), 8 * total));
            }
        }
    }
}

// n messages of one length, each its own content: out[m] is the XOF of
// in[m]; pairs of different messages share lane batches when a message's
// block count is not a multiple of the batch (eight, sixteen, or thirty-two
// on AVX-512).
TEST_P(Sm3LanesTable, MultiMessageXofMatchesReferencePerMessage) {
    std::mt19937_64 rng(24);
    const native::backend* be = GetParam();
    for (int n = 1; n <= 8; ++n) {
        for (uint64_t in_bits : {0u, 8u * 66, 8u * 131, 8u * 55 + 5, 416u, 8u * 64}) {
            for (uint64_t out_bits : {0u, 3u, 256u, 257u, 768u, 2047u, 6144u, 5632u}) {
                SCOPED_TRACE(::testing::Message() << be->name << " n=" << n << " in_bits=" << in_bits
                                                  << " out_bits=" << out_bits);
                const std::size_t in_bytes = static_cast<std::size_t>((in_bits + 7) / 8);
                const std::size_t out_bytes = static_cast<std::size_t>((out_bits + 7) / 8);
                std::vector<Bytes> msgs, outs;
                const uint8_t* in[8];
                uint8_t* out[8];
                for (int m = 0; m < n; ++m) {
                    msgs.push_back(random_bytes(rng, in_bytes));
                    outs.emplace_back(out_bytes + 16, 0xA5);
                }
                for (int m = 0; m < n; ++m) {
                    in[m] = msgs[static_cast<std::size_t>(m)].data();
                    out[m] = outs[static_cast<std::size_t>(m)].data();
                }
                sm3::xof_x8(*be, n, out_bits, in, in_bits, out);
                for (int m = 0; m < n; ++m) {
                    Bytes& got = outs[static_cast<std::size_t>(m)];
                    for (std::size_t i = out_bytes; i < got.size(); ++i) ASSERT_EQ(got[i], 0xA5) << "message " << m;
                    got.resize(out_bytes);
                    EXPECT_EQ(got, reference(out_bits, in[m], in_bits)) << "message " << m;
                }
            }
        }
    }
    // The exported entry: eight 66-byte messages as the public expansion uses them.
    Bytes msgs = random_bytes(rng, 8 * 66);
    Bytes outs(8 * 768);
    const uint8_t* in[8];
    uint8_t* out[8];
    for (int m = 0; m < 8; ++m) {
        in[m] = msgs.data() + 66 * m;
        out[m] = outs.data() + 768 * m;
    }
    pseudoXOF_x8(8, 6144, in, 8 * 66, out);
    for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(Bytes(out[m], out[m] + 768), reference(6144, in[m], 8 * 66)) << "message " << m;
    }
}

// A stream that has absorbed a prefix P, squeezed for n rests at once, gives
// the XOF of each P || rest: P ending inside a block (its partial block goes
// in front of every rest) or on a block edge (the rests are read in place),
// rests short enough to share P's last block or spanning whole blocks, and
// the stream left as it was (squeezed twice, the same outputs).
TEST_P(Sm3LanesTable, PrefixStateGivesXofOfEveryContinuation) {
    std::mt19937_64 rng(25);
    const native::backend* be = GetParam();
    for (std::size_t plen : {0u, 1u, 32u, 63u, 64u, 65u, 128u, 129u, 200u}) {
        const Bytes prefix = random_bytes(rng, plen);
        xof_stream st;
        st.init();
        // In two pieces, so that absorbing across a partial block is covered.
        st.absorb(prefix.data(), plen / 3);
        st.absorb(prefix.data() + plen / 3, plen - plen / 3);
        for (std::size_t rlen : {0u, 1u, 3u, 31u, 63u, 64u, 65u, 1280u}) {
            for (int n : {1, 2, 5, 8}) {
                for (uint64_t out_bits : {88u, 512u, 640u, 1024u}) {
                    SCOPED_TRACE(::testing::Message() << be->name << " prefix=" << plen << " rest=" << rlen
                                                      << " n=" << n << " out_bits=" << out_bits);
                    const Bytes mem = random_bytes(rng, 8 * rlen + 8 + 1);
                    const uint8_t* rest[8];
                    const auto out_len = static_cast<std::size_t>(out_bits / 8);
                    std::vector<Bytes> outs(static_cast<std::size_t>(n), Bytes(out_len + 16, 0xA5));
                    uint8_t* out[8];
                    for (int m = 0; m < n; ++m) {
                        rest[m] = mem.data() + 1 + (rlen + 1) * static_cast<std::size_t>(m);  // odd addresses
                        out[m] = outs[static_cast<std::size_t>(m)].data();
                    }
                    for (int pass = 0; pass < 2; ++pass) {
                        st.squeeze_x8(*be, n, rest, rlen, out_bits, out);
                        for (int m = 0; m < n; ++m) {
                            Bytes msg = prefix;
                            msg.insert(msg.end(), rest[m], rest[m] + rlen);
                            Bytes got = outs[static_cast<std::size_t>(m)];
                            for (std::size_t i = out_len; i < got.size(); ++i) {
                                ASSERT_EQ(got[i], 0xA5) << "message " << m << " written past its end";
                            }
                            got.resize(out_len);
                            ASSERT_EQ(got, reference(out_bits, msg.data(), 8 * msg.size()))
                                << "message " << m << " pass " << pass;
                        }
                    }
                    if (n == 1) {
                        Bytes single(out_len);
                        st.squeeze_with(rest[0], rlen, out_bits, single.data());
                        EXPECT_EQ(single, Bytes(out[0], out[0] + out_bits / 8));
                    }
                }
            }
        }
    }
}

// The lanes hold eight states on the stack: a ninth message is refused, not
// written past them.
TEST(LaneXofDeathTest, MoreThanEightMessagesAreRefused) {
    GTEST_FLAG_SET(death_test_style, TAMOK_DEATH_TEST_STYLE);
    uint8_t msg[9][4] = {}, dig[9][32];
    const uint8_t* in[9];
    uint8_t* out[9];
    for (int m = 0; m < 9; ++m) in[m] = msg[m], out[m] = dig[m];
    EXPECT_DEATH(pseudoXOF_x8(9, 256, in, 32, out), "at most eight");
}

}  // namespace
}  // namespace tamok::test
