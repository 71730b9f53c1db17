// SPDX-License-Identifier: Apache-2.0 OR MIT
// Fixed-width packing: worked examples, zero patterns, the wrap of
// out-of-range coefficients, and every width against a bit-by-bit model and
// against the generic accumulator loops.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "encode/pack.h"
#include "platform/cpu.h"
#include "encode/pack_internal.h"
#include "native/api.h"
#include "tests/native/backends.h"

namespace tamok {
namespace {

using Bytes = std::vector<uint8_t>;

size_t packed_len(uint32_t w) { return 128u * w; }

// Stream bit w*i + b is bit b of (2^(w-1) - 1 - a_i) mod 2^w; stream bit k is
// bit k%8 of byte k/8. Written with int64_t arithmetic, one bit at a time.
Bytes model_pack(const poly& a, uint32_t w) {
    Bytes out(packed_len(w), 0);
    const int64_t mod = int64_t{1} << w;
    for (int i = 0; i < TAMOK_N; ++i) {
        int64_t f = ((int64_t{1} << (w - 1)) - 1 - a.coeffs[i]) % mod;
        if (f < 0) f += mod;
        for (uint32_t b = 0; b < w; ++b) {
            const size_t k = static_cast<size_t>(i) * w + b;
            if ((f >> b) & 1) out[k / 8] = static_cast<uint8_t>(out[k / 8] | (1u << (k % 8)));
        }
    }
    return out;
}

std::vector<int32_t> model_unpack(const Bytes& in, uint32_t n, uint32_t w) {
    std::vector<int32_t> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        int64_t f = 0;
        for (uint32_t b = 0; b < w; ++b) {
            const size_t k = static_cast<size_t>(i) * w + b;
            f |= static_cast<int64_t>((in[k / 8] >> (k % 8)) & 1) << b;
        }
        out[i] = static_cast<int32_t>((int64_t{1} << (w - 1)) - 1 - f);
    }
    return out;
}

Bytes pack(const poly& a, uint32_t w) {
    Bytes out(packed_len(w));
    poly_pack(out.data(), &a, w);
    return out;
}

poly unpack(const Bytes& in, uint32_t w) {
    poly p;
    poly_unpack(&p, in.data(), w);
    return p;
}

poly zero_poly() {
    poly p{};
    return p;
}

int32_t lo(uint32_t w) { return -(int32_t{1} << (w - 1)); }
int32_t hi(uint32_t w) { return (int32_t{1} << (w - 1)) - 1; }

struct Example {
    uint32_t w;
    std::vector<int32_t> coeffs;
    Bytes bytes;
};

TEST(Pack, WorkedExamples) {
    const std::vector<Example> examples = {
        {2, {1, 0, -1, -2}, {0xE4}},
        {3, {1, -1, 0, 3, -4, 2, -2, -3}, {0xE2, 0xF0, 0xD4}},
        {10, {0, 1, -1, 511, -512, 0, 0, 0}, {0xFF, 0xF9, 0x07, 0x20, 0x00, 0xFF, 0xFF, 0xF7, 0xDF, 0x7F}},
        {20, {5, -6}, {0xFA, 0xFF, 0x57, 0x00, 0x80}},
    };
    for (const Example& ex : examples) {
        SCOPED_TRACE(ex.w);
        poly a = zero_poly();
        for (size_t i = 0; i < ex.coeffs.size(); ++i) a.coeffs[i] = ex.coeffs[i];
        const Bytes got = pack(a, ex.w);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(ex.bytes.size())), ex.bytes);
        const poly back = unpack(got, ex.w);
        for (int i = 0; i < TAMOK_N; ++i) ASSERT_EQ(back.coeffs[i], a.coeffs[i]) << i;
    }
}

TEST(Pack, ZeroPolyPatterns) {
    const std::vector<std::pair<uint32_t, Bytes>> cases = {
        {8, {0x7F}},
        {2, {0x55}},
        {3, {0xDB, 0xB6, 0x6D}},
        {14, {0xFF, 0xDF, 0xFF, 0xF7, 0xFF, 0xFD, 0x7F}},
    };
    for (const auto& [w, pattern] : cases) {
        SCOPED_TRACE(w);
        const Bytes got = pack(zero_poly(), w);
        for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], pattern[k % pattern.size()]) << k;
    }
}

TEST(Pack, AllZeroAndAllOnesBytesEveryWidth) {
    for (uint32_t w = 1; w <= 31; ++w) {
        SCOPED_TRACE(w);
        const poly z = unpack(Bytes(packed_len(w), 0x00), w);
        const poly o = unpack(Bytes(packed_len(w), 0xFF), w);
        for (int i = 0; i < TAMOK_N; ++i) {
            ASSERT_EQ(z.coeffs[i], hi(w));
            ASSERT_EQ(o.coeffs[i], lo(w));
        }
    }
}

TEST(Pack, WidthOneStoresZeroAsClearBit) {
    poly a = zero_poly();
    a.coeffs[1] = -1;
    a.coeffs[10] = -1;
    const Bytes got = pack(a, 1);
    EXPECT_EQ(got[0], 0x02);
    EXPECT_EQ(got[1], 0x04);
    for (size_t k = 2; k < got.size(); ++k) ASSERT_EQ(got[k], 0x00);
}

TEST(Pack, OutOfRangeCoefficientsWrap) {
    struct Case {
        uint32_t w;
        int32_t in, out;
    };
    const Case cases[] = {{8, 128, -128}, {8, 200, -56}, {8, 256, 0}, {3, 4, -4}, {10, 1024, 0}, {9, 512, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        poly a = zero_poly();
        a.coeffs[7] = c.in;
        const poly back = unpack(pack(a, c.w), c.w);
        EXPECT_EQ(back.coeffs[7], c.out);
        EXPECT_EQ(back.coeffs[6], 0);
        EXPECT_EQ(back.coeffs[8], 0);
    }
}

// n = 256 reads exactly n*w/8 bytes (the input is a heap buffer of exactly that
// size, so the sanitizer build catches an over-read) and writes only n outputs.
TEST(Pack, SubpolyUnpackReadsAndWritesOnlyItsShare) {
    std::mt19937 rng(7);
    for (uint32_t w = 1; w <= 31; ++w) {
        SCOPED_TRACE(w);
        Bytes in(256u * w / 8);
        for (auto& b : in) b = static_cast<uint8_t>(rng());
        std::vector<int32_t> out(TAMOK_N, 0x5A5A5A5A);
        subpoly_unpack(out.data(), 256, in.data(), w);
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 256), model_unpack(in, 256, w));
        for (int i = 256; i < TAMOK_N; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0x5A5A5A5A) << i;
    }
}

// Counts that are multiples of 8 but not of a whole-word block exercise the
// group-at-a-time tail of the dedicated paths.
TEST(Pack, SubpolyUnpackAnyMultipleOfEight) {
    std::mt19937 rng(8);
    for (uint32_t w = 1; w <= 31; ++w) {
        for (uint32_t n : {8u, 16u, 40u, 72u, 1016u}) {
            SCOPED_TRACE(::testing::Message() << "w=" << w << " n=" << n);
            Bytes in(n * w / 8);
            for (auto& b : in) b = static_cast<uint8_t>(rng());
            std::vector<int32_t> out(n + 8, 0x5A5A5A5A);
            subpoly_unpack(out.data(), n, in.data(), w);
            ASSERT_EQ(std::vector<int32_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), model_unpack(in, n, w));
            for (uint32_t i = n; i < n + 8; ++i) ASSERT_EQ(out[i], 0x5A5A5A5A);
        }
    }
}

class EveryWidth : public ::testing::TestWithParam<uint32_t> {
protected:
    std::mt19937_64 rng{GetParam() * 1000003u};

    // In-range random coefficients with the extremes of the range mixed in.
    poly in_range() {
        const uint32_t w = GetParam();
        std::uniform_int_distribution<int32_t> d(lo(w), hi(w));
        poly a;
        for (int i = 0; i < TAMOK_N; ++i) a.coeffs[i] = d(rng);
        const int32_t extremes[] = {lo(w), hi(w), 0, -1, lo(w) + 1, hi(w) - 1};
        for (int i = 0; i < 6; ++i) a.coeffs[i * 97] = extremes[i];
        return a;
    }
    // Arbitrary int32_t values: packing keeps each modulo 2^w.
    poly any_int() {
        std::uniform_int_distribution<int32_t> d(std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max());
        poly a;
        for (int i = 0; i < TAMOK_N; ++i) a.coeffs[i] = d(rng);
        a.coeffs[0] = std::numeric_limits<int32_t>::min();
        a.coeffs[1] = std::numeric_limits<int32_t>::max();
        a.coeffs[2] = int32_t{1} << (GetParam() - 1);
        return a;
    }
    Bytes random_bytes() {
        Bytes b(packed_len(GetParam()));
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        return b;
    }
};

TEST_P(EveryWidth, PackMatchesBitModelAndGenericLoop) {
    const uint32_t w = GetParam();
    for (const poly& a : {in_range(), any_int(), zero_poly()}) {
        const Bytes got = pack(a, w);
        Bytes generic(packed_len(w));
        pack_detail::pack_generic(generic.data(), a.coeffs, TAMOK_N, w);
        ASSERT_EQ(got, model_pack(a, w));
        ASSERT_EQ(got, generic);
    }
}

TEST_P(EveryWidth, UnpackMatchesBitModelAndGenericLoop) {
    const uint32_t w = GetParam();
    for (const Bytes& in : {random_bytes(), Bytes(packed_len(w), 0x00), Bytes(packed_len(w), 0xFF)}) {
        const poly got = unpack(in, w);
        std::vector<int32_t> generic(TAMOK_N);
        pack_detail::unpack_generic(generic.data(), TAMOK_N, in.data(), w);
        const std::vector<int32_t> coeffs(got.coeffs, got.coeffs + TAMOK_N);
        ASSERT_EQ(coeffs, model_unpack(in, TAMOK_N, w));
        ASSERT_EQ(coeffs, generic);
    }
}

TEST_P(EveryWidth, RoundTrips) {
    const uint32_t w = GetParam();
    const poly a = in_range();
    const poly back = unpack(pack(a, w), w);
    for (int i = 0; i < TAMOK_N; ++i) ASSERT_EQ(back.coeffs[i], a.coeffs[i]) << i;
    const Bytes in = random_bytes();
    EXPECT_EQ(pack(unpack(in, w), w), in);
}

INSTANTIATE_TEST_SUITE_P(Widths1To31, EveryWidth, ::testing::Range(1u, 32u),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                             std::string name = "w";
                             name += std::to_string(p.param);
                             return name;
                         });

TEST(Pack, DedicatedWidthList) {
    const std::vector<uint32_t> expected = {2, 3, 5, 6, 8, 9, 10, 11, 13, 14, 19, 20, 22, 24};
    EXPECT_EQ(std::vector<uint32_t>(std::begin(pack_detail::kDedicatedWidths),
                                    std::end(pack_detail::kDedicatedWidths)),
              expected);
}

// Room for the widest poly (3072 bytes) ending right below an inaccessible
// page, so that a read or write past its end faults; base is null where the
// mapping failed.
#if defined(_WIN32)
struct guarded_room {
    static size_t page_size() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
    }
    size_t page = page_size();
    size_t room = 4 * page;
    uint8_t* base = nullptr;
    guarded_room() {
        void* map = VirtualAlloc(nullptr, room + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (map == nullptr) return;
        base = static_cast<uint8_t*>(map);
        DWORD old = 0;
        if (!VirtualProtect(base + room, page, PAGE_NOACCESS, &old)) {
            VirtualFree(map, 0, MEM_RELEASE);
            base = nullptr;
        }
    }
    ~guarded_room() {
        if (base != nullptr) VirtualFree(base, 0, MEM_RELEASE);
    }
    guarded_room(const guarded_room&) = delete;
    guarded_room& operator=(const guarded_room&) = delete;
};
#else
struct guarded_room {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t room = 4 * page;
    uint8_t* base = nullptr;
    guarded_room() {
        void* map = mmap(nullptr, room + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        base = static_cast<uint8_t*>(map);
        if (mprotect(base + room, page, PROT_NONE) != 0) {
            munmap(map, room + page);
            base = nullptr;
        }
    }
    ~guarded_room() {
        if (base != nullptr) munmap(base, room + page);
    }
    guarded_room(const guarded_room&) = delete;
    guarded_room& operator=(const guarded_room&) = delete;
};
#endif

// Each fast table's field entries (the test parameter). A table whose entry
// is not the portable one takes some width.
class PackTable : public test::FastTable {};
TAMOK_TEST_FAST_TABLES(PackTable);

// The table's decoder against the bit model at every width it takes and at
// counts with and without a tail (40 and 1000: the AVX-512 decoder's
// sixteen-field groups and one of eight), its input ending right below an
// inaccessible page: a read past the input faults. What it leaves undecoded
// is a short tail that subpoly_unpack finishes; its output beyond what it
// reports stays untouched (all of it, at a width it does not take).
TEST_P(PackTable, DecoderMatchesModelAndStaysInsideItsInput) {
    const guarded_room mem;
    ASSERT_NE(mem.base, nullptr);
    uint8_t* const base = mem.base;
    const size_t room = mem.room;
    std::mt19937 rng(21);
    int widths_taken = 0;
    for (uint32_t w = 1; w <= 24; ++w) {
        bool takes = false;  // decided by the longest count, which comes first
        for (uint32_t n : {1024u, 1016u, 1000u, 256u, 40u, 24u, 16u, 8u}) {
            SCOPED_TRACE(::testing::Message() << "w=" << w << " n=" << n);
            const size_t len = size_t{n} * w / 8;
            uint8_t* in = base + room - len;
            for (size_t i = 0; i < len; ++i) in[i] = static_cast<uint8_t>(rng());
            const Bytes copy(in, in + len);
            const std::vector<int32_t> want = model_unpack(copy, n, w);
            std::vector<int32_t> out(n, 0x5A5A5A5A);
            const uint32_t done = fast().unpack_leading(out.data(), n, in, w);
            if (n == 1024) takes = done != 0;
            ASSERT_EQ(done % 8, 0u);
            ASSERT_LE(done, n);
            // Where it takes the width, it leaves at most the groups whose
            // loads would cross the end; elsewhere it decodes nothing.
            if (takes) {
                ASSERT_GE(done + 8 * (16 / w + 2), n);
            } else {
                ASSERT_EQ(done, 0u);
            }
            for (uint32_t i = 0; i < done; ++i) ASSERT_EQ(out[i], want[i]) << i;
            for (uint32_t i = done; i < n; ++i) ASSERT_EQ(out[i], 0x5A5A5A5A) << i;
            // The dispatching entry gives the model.
            std::vector<int32_t> all(n);
            subpoly_unpack(all.data(), n, in, w);
            ASSERT_EQ(all, want);
        }
        widths_taken += takes;
    }
    if (fast().unpack_leading != native::portable().unpack_leading) {
        EXPECT_GT(widths_taken, 0);
    }
}

// The table's packer against the bit model at every width it takes, on any
// 32-bit coefficients (they wrap to their field), its output ending right
// below an inaccessible page: a write past the output faults. What it leaves
// is a short tail, which poly_pack finishes; at a width it does not take it
// writes nothing.
TEST_P(PackTable, PackerMatchesModelAndStaysInsideItsOutput) {
    const guarded_room mem;
    ASSERT_NE(mem.base, nullptr);
    uint8_t* const base = mem.base;
    const size_t room = mem.room;
    std::mt19937 rng(22);
    int widths_taken = 0;
    for (uint32_t w = 1; w <= 24; ++w) {
        poly a;
        for (int i = 0; i < TAMOK_N; ++i) {
            // Every third coefficient any word; the others at or near the field's ends.
            const int32_t ends[] = {lo(w), hi(w), lo(w) + 1, hi(w) - 1, 0, -1};
            a.coeffs[i] = i % 3 == 0 ? static_cast<int32_t>(rng()) : ends[rng() % 6];
        }
        const Bytes want = model_pack(a, w);
        bool takes = false;  // decided by the longest count, which comes first
        for (uint32_t n : {1024u, 1016u, 1000u, 256u, 40u, 24u, 16u, 8u}) {
            SCOPED_TRACE(::testing::Message() << "w=" << w << " n=" << n);
            const size_t len = size_t{n} * w / 8;
            uint8_t* out = base + room - len;
            std::memset(base, 0x5A, room);
            const uint32_t done = fast().pack_leading(out, a.coeffs, n, w);
            if (n == 1024) takes = done != 0;
            ASSERT_EQ(done % 8, 0u);
            ASSERT_LE(done, n);
            // Where it takes the width, it leaves at most the groups whose
            // stores would cross the end; elsewhere it packs nothing.
            if (takes) {
                ASSERT_GE(done + 16, n);
            } else {
                ASSERT_EQ(done, 0u);
            }
            const size_t packed = size_t{done} * w / 8;
            EXPECT_EQ(Bytes(out, out + packed), Bytes(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(packed)));
            for (uint8_t* p = base; p < out; ++p) ASSERT_EQ(*p, 0x5A) << "written before the output";
            if (done == 0) {
                for (uint8_t* p = out; p < base + room; ++p) ASSERT_EQ(*p, 0x5A) << "written though it packed nothing";
            }
        }
        widths_taken += takes;
        EXPECT_EQ(pack(a, w), want) << "w=" << w << ": poly_pack";
    }
    if (fast().pack_leading != native::portable().pack_leading) {
        EXPECT_GT(widths_taken, 0);
    }
}

}  // namespace
}  // namespace tamok
