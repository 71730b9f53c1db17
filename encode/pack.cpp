// SPDX-License-Identifier: Apache-2.0 OR MIT
// Fixed-width packing: the generic 64-bit accumulator loops and the dedicated
// straight-line paths, generated per width at compile time.
//
// Field of a coefficient a at width w: f = (2^(w-1) - 1 - a) mod 2^w, computed
// in uint32_t so that any int32_t input wraps with defined behaviour. Decoding
// gives 2^(w-1) - 1 - f in [-2^(w-1), 2^(w-1) - 1]. Neither direction branches
// on or indexes by a coefficient value (the packed data may be secret).
#include "encode/pack.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#include "encode/pack_internal.h"
#include "native/api.h"

namespace tamok {

namespace pack_detail {

namespace {

constexpr uint32_t field_mask(uint32_t w) { return (w >= 32) ? ~0u : ((1u << w) - 1u); }
constexpr uint32_t field_offset(uint32_t w) { return (1u << (w - 1)) - 1u; }

// Calls f(std::integral_constant<size_t, I>{}) for I = 0 .. N-1, fully unrolled.
template <size_t N, class F>
inline __attribute__((always_inline)) void static_for(F&& f) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<size_t, I>{}), ...);
    }(std::make_index_sequence<N>{});
}

}  // namespace

void pack_generic(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w) {
    const uint32_t mask = field_mask(w);
    const uint32_t off = field_offset(w);
    // acc holds at most 7 + 31 = 38 pending bits: no overflow of 64 bits.
    uint64_t acc = 0;
    uint32_t pending = 0;
    size_t pos = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t f = (off - static_cast<uint32_t>(a[i])) & mask;
        acc |= static_cast<uint64_t>(f) << pending;
        pending += w;
        while (pending >= 8) {
            out[pos++] = static_cast<uint8_t>(acc);
            acc >>= 8;
            pending -= 8;
        }
    }
}

void unpack_generic(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w) {
    const uint32_t mask = field_mask(w);
    const uint32_t off = field_offset(w);
    // acc holds at most w - 1 + 8 <= 38 bits before a field is taken.
    uint64_t acc = 0;
    uint32_t avail = 0;
    size_t pos = 0;
    for (uint32_t j = 0; j < n; ++j) {
        while (avail < w) {
            acc |= static_cast<uint64_t>(in[pos++]) << avail;
            avail += 8;
        }
        const uint32_t f = static_cast<uint32_t>(acc) & mask;
        out[j] = static_cast<int32_t>(off - f);
        acc >>= w;
        avail -= w;
    }
}

namespace {

// Little-endian load/store of N <= 8 bytes as the low bytes of a uint64_t.
// Whole words go through memcpy (one move on little-endian hosts); partial
// tails are assembled byte by byte, which compilers turn into narrow moves
// without the store-forwarding stall of a partial memcpy into a register.
template <size_t N>
inline __attribute__((always_inline)) uint64_t load_le(const uint8_t* p) {
    static_assert(N >= 1 && N <= 8);
    uint64_t v = 0;
    if constexpr (N == 8 && std::endian::native == std::endian::little) {
        std::memcpy(&v, p, N);
    } else {
        for (size_t k = 0; k < N; ++k) v |= static_cast<uint64_t>(p[k]) << (8 * k);
    }
    return v;
}

template <size_t N>
inline __attribute__((always_inline)) void store_le(uint8_t* p, uint64_t v) {
    static_assert(N >= 1 && N <= 8);
    if constexpr (N == 8 && std::endian::native == std::endian::little) {
        std::memcpy(p, &v, N);
    } else {
        for (size_t k = 0; k < N; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

// One group of 8 / gcd(W, 8) fields fills a whole number of bytes; a block of
// R consecutive groups (G = R * 8 / gcd(W, 8) fields, B = G * W / 8 bytes) is
// handled as NW little-endian 64-bit words, the last one holding the B mod 8
// tail bytes. Field i starts at block bit s = i * W, i.e. in word s / 64 at
// offset s mod 64, and spills into the next word when (s mod 64) + W > 64.
// Every word index and shift is a compile-time constant and below 64, so a
// block compiles to straight-line shifts and ORs; only bytes of this block
// are read or written.
template <uint32_t W, uint32_t R>
struct group {
    static_assert(W >= 1 && W <= 24 && R >= 1);
    static constexpr uint32_t G = R * (8 / std::gcd(W, 8u));
    static constexpr uint32_t B = G * W / 8;
    static constexpr uint32_t NW = (B + 7) / 8;
    static constexpr uint32_t M = field_mask(W);
    static constexpr uint32_t H = field_offset(W);

    // Bytes held by word q of the group.
    static constexpr size_t word_bytes(uint32_t q) { return (q + 1 < NW || B % 8 == 0) ? 8 : B % 8; }

    // The field is also (a XOR H) mod 2^W: the low W - 1 bits of a inverted,
    // the top bit kept. So a block packs the raw a mod 2^W and inverts the
    // low W - 1 bits of every field at once with one XOR per word by the
    // pattern of H at each field position (built at compile time).
    static constexpr std::array<uint64_t, NW> kInvert = [] {
        std::array<uint64_t, NW> p{};
        for (uint32_t i = 0; i < G; ++i) {
            const uint32_t s = i * W;
            p[s / 64] |= static_cast<uint64_t>(H) << (s % 64);
            if (s % 64 + W > 64) p[s / 64 + 1] |= static_cast<uint64_t>(H) >> (64 - s % 64);
        }
        return p;
    }();

    static inline __attribute__((always_inline)) void pack(uint8_t* out, const int32_t* a) {
        uint64_t word[NW] = {};
        static_for<G>([&](auto ic) {
            constexpr uint32_t s = static_cast<uint32_t>(ic) * W;
            constexpr uint32_t q = s / 64;
            constexpr uint32_t r = s % 64;
            const uint64_t f = static_cast<uint32_t>(a[ic]) & M;
            word[q] |= f << r;
            if constexpr (r + W > 64) word[q + 1] |= f >> (64 - r);
        });
        static_for<NW>([&](auto qc) { store_le<word_bytes(qc)>(out + 8 * qc, word[qc] ^ kInvert[qc]); });
    }

    static inline __attribute__((always_inline)) void unpack(int32_t* out, const uint8_t* in) {
        uint64_t word[NW];
        static_for<NW>([&](auto qc) { word[qc] = load_le<word_bytes(qc)>(in + 8 * qc); });
        static_for<G>([&](auto ic) {
            constexpr uint32_t s = static_cast<uint32_t>(ic) * W;
            constexpr uint32_t q = s / 64;
            constexpr uint32_t r = s % 64;
            uint64_t v = word[q] >> r;
            if constexpr (r + W > 64) v |= word[q + 1] << (64 - r);
            out[ic] = static_cast<int32_t>(H - (static_cast<uint32_t>(v) & M));
        });
    }
};

// Groups per block so that a block is a whole number of 64-bit words: the
// main loop then needs no partial-word tails; leftover groups (n is only a
// multiple of 8) go one at a time. One-byte groups (widths 2 and 8) stay
// single: that loop is regular enough for the compiler to vectorise.
template <uint32_t W>
constexpr uint32_t kWordGroups =
    group<W, 1>::B == 1 ? 1 : 8 / std::gcd(group<W, 1>::B, 8u);

// Blocks of several groups are already straight-line word code; letting the
// loop vectoriser interleave blocks only adds lane shuffles (it halves the
// speed at width 3). The empty asm on the block counter keeps it scalar.
template <uint32_t R>
inline __attribute__((always_inline)) void keep_scalar(uint32_t& k) {
    if constexpr (R > 1) __asm__("" : "+r"(k));
}

template <uint32_t W>
void pack_fixed(uint8_t* out, const int32_t* a, uint32_t n) {
    using blk = group<W, kWordGroups<W>>;
    using one = group<W, 1>;
    const uint32_t blocks = n / blk::G;
    for (uint32_t k = 0; k < blocks; ++k) {
        blk::pack(out + k * blk::B, a + k * blk::G);
        keep_scalar<kWordGroups<W>>(k);
    }
    for (uint32_t i = blocks * blk::G; i < n; i += one::G) one::pack(out + i * W / 8, a + i);
}

template <uint32_t W>
void unpack_fixed(int32_t* out, uint32_t n, const uint8_t* in) {
    using blk = group<W, kWordGroups<W>>;
    using one = group<W, 1>;
    const uint32_t blocks = n / blk::G;
    for (uint32_t k = 0; k < blocks; ++k) {
        blk::unpack(out + k * blk::G, in + k * blk::B);
        keep_scalar<kWordGroups<W>>(k);
    }
    for (uint32_t i = blocks * blk::G; i < n; i += one::G) one::unpack(out + i, in + i * W / 8);
}

// (2^(w-1) - 1 - a) mod 2^w == (a XOR (2^(w-1) - 1)) mod 2^w, used by the block
// packer, for every width w = 1 .. 24 and
//   - every a in [-2^12, 2^12): 2^13 consecutive values, so every residue
//     mod 2^w for w <= 13, i.e. the identity outright at those widths; at
//     wider ones every low-12-bit pattern under both values of the top bit;
//   - 1024 values spread over the whole int32_t range (step 2^22 + 1, odd),
//     which reach every bit of a 24-bit field and wrap in the uint32_t cast.
// Each width is its own constant evaluation (kXorFormHolds<w>), which keeps
// every one within the compilers' default step limits.
constexpr bool xor_form_holds(uint32_t w) {
    const auto holds = [w](int64_t a) {
        const uint32_t ua = static_cast<uint32_t>(a);
        return ((field_offset(w) - ua) & field_mask(w)) == ((ua ^ field_offset(w)) & field_mask(w));
    };
    for (int64_t a = -(int64_t{1} << 12); a < (int64_t{1} << 12); ++a) {
        if (!holds(a)) return false;
    }
    for (int64_t a = INT32_MIN; a <= INT32_MAX; a += (int64_t{1} << 22) + 1) {
        if (!holds(a)) return false;
    }
    return true;
}
template <uint32_t W>
constexpr bool kXorFormHolds = xor_form_holds(W);
static_assert([]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
    return (kXorFormHolds<I + 1> && ...);
}(std::make_integer_sequence<uint32_t, 24>{}));

// Group shapes quoted for the scheme's widths, and whole-word blocks.
static_assert(group<2, 1>::G == 4 && group<2, 1>::B == 1);
static_assert(group<3, 1>::G == 8 && group<3, 1>::B == 3);
static_assert(group<22, 1>::G == 4 && group<22, 1>::B == 11);
static_assert(group<24, 1>::G == 1 && group<24, 1>::B == 3);
static_assert(group<24, kWordGroups<24>>::B == 24 && group<19, kWordGroups<19>>::B == 152);
static_assert(kWordGroups<8> == 1 && kWordGroups<2> == 1 && group<20, kWordGroups<20>>::B == 40);

}  // namespace

}  // namespace pack_detail

void poly_pack(uint8_t* out, const poly* a, uint32_t w) {
    const int32_t* in = a->coeffs;
    uint32_t n = TAMOK_N;
    // The backend's packer takes the leading groups it can; the one or two it
    // leaves (it writes no byte beyond the output) and every width it does
    // not take go through the portable paths.
    if (const uint32_t done = native::active().pack_leading(out, in, n, w); done != 0) {
        out += size_t{done} * w / 8;
        in += done;
        n -= done;
        if (n == 0) return;
    }
    switch (w) {
#define TAMOK_PACK_CASE(W)                                          \
    case W:                                                         \
        pack_detail::pack_fixed<W>(out, in, n);                     \
        return;
        TAMOK_PACK_DEDICATED_WIDTHS(TAMOK_PACK_CASE)
#undef TAMOK_PACK_CASE
        default:
            pack_detail::pack_generic(out, in, n, w);
    }
}

void subpoly_unpack(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w) {
    // The backend's decoder takes the leading groups it can; the few it leaves
    // (it reads no byte beyond the input) go through the portable paths.
    if (const uint32_t done = native::active().unpack_leading(out, n, in, w); done != 0) {
        out += done;
        in += size_t{done} * w / 8;
        n -= done;
        if (n == 0) return;
    }
    switch (w) {
#define TAMOK_UNPACK_CASE(W)                                  \
    case W:                                                   \
        pack_detail::unpack_fixed<W>(out, n, in);             \
        return;
        TAMOK_PACK_DEDICATED_WIDTHS(TAMOK_UNPACK_CASE)
#undef TAMOK_UNPACK_CASE
        default:
            pack_detail::unpack_generic(out, n, in, w);
    }
}

void poly_unpack(poly* out, const uint8_t* in, uint32_t w) { subpoly_unpack(out->coeffs, TAMOK_N, in, w); }

}  // namespace tamok
