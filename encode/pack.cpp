// Fixed-width packing: the generic 64-bit accumulator loops and the dedicated
// straight-line paths, generated per width at compile time.
//
// Field of a coefficient a at width w: f = (2^(w-1) - 1 - a) mod 2^w, computed
// in uint32_t so that any int32_t input wraps with defined behaviour. Decoding
// gives 2^(w-1) - 1 - f in [-2^(w-1), 2^(w-1) - 1]. Neither direction branches
// on or indexes by a coefficient value (the packed data may be secret).
#include "encode/pack.h"

#include <cstddef>
#include <numeric>
#include <utility>

#include "encode/pack_internal.h"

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

// One group of G = 8 / gcd(W, 8) fields fills exactly B = G * W / 8 bytes.
// Every byte position and shift below is a compile-time constant, so a group
// compiles to straight-line shifts and ORs. W <= 24: a field starting at bit
// offset s spans (s mod 8) + W <= 31 bits, i.e. at most four bytes, and every
// shift is below 32.
template <uint32_t W>
struct group {
    static_assert(W >= 1 && W <= 24);
    static constexpr uint32_t G = 8 / std::gcd(W, 8u);
    static constexpr uint32_t B = G * W / 8;
    static constexpr uint32_t M = field_mask(W);
    static constexpr uint32_t H = field_offset(W);

    static inline __attribute__((always_inline)) void pack(uint8_t* out, const int32_t* a) {
        uint32_t f[G];
        static_for<G>([&](auto i) { f[i] = (H - static_cast<uint32_t>(a[i])) & M; });
        static_for<B>([&](auto bc) {
            constexpr uint32_t b = static_cast<uint32_t>(bc);
            // Fields overlapping stream bits [8b, 8b + 8) of the group.
            constexpr uint32_t first = 8 * b / W;
            constexpr uint32_t last = (8 * b + 7) / W < G ? (8 * b + 7) / W : G - 1;
            uint32_t v = 0;
            static_for<last - first + 1>([&](auto kc) {
                constexpr uint32_t i = first + static_cast<uint32_t>(kc);
                constexpr uint32_t s = i * W;
                if constexpr (s >= 8 * b) {
                    v |= f[i] << (s - 8 * b);
                } else {
                    v |= f[i] >> (8 * b - s);
                }
            });
            out[b] = static_cast<uint8_t>(v);
        });
    }

    static inline __attribute__((always_inline)) void unpack(int32_t* out, const uint8_t* in) {
        static_for<G>([&](auto ic) {
            constexpr uint32_t s = static_cast<uint32_t>(ic) * W;
            constexpr uint32_t b0 = s / 8;
            constexpr uint32_t nb = (s % 8 + W + 7) / 8;
            uint32_t v = 0;
            static_for<nb>([&](auto kc) {
                v |= static_cast<uint32_t>(in[b0 + kc]) << (8 * kc);
            });
            out[ic] = static_cast<int32_t>(H - ((v >> (s % 8)) & M));
        });
    }
};

template <uint32_t W>
void pack_fixed(uint8_t* out, const int32_t* a, uint32_t n) {
    using g = group<W>;
    for (uint32_t k = 0; k < n / g::G; ++k) g::pack(out + k * g::B, a + k * g::G);
}

template <uint32_t W>
void unpack_fixed(int32_t* out, uint32_t n, const uint8_t* in) {
    using g = group<W>;
    for (uint32_t k = 0; k < n / g::G; ++k) g::unpack(out + k * g::G, in + k * g::B);
}

// Group shapes quoted for the scheme's widths.
static_assert(group<2>::G == 4 && group<2>::B == 1);
static_assert(group<3>::G == 8 && group<3>::B == 3);
static_assert(group<22>::G == 4 && group<22>::B == 11);
static_assert(group<24>::G == 1 && group<24>::B == 3);

}  // namespace

}  // namespace pack_detail

void poly_pack(uint8_t* out, const poly* a, uint32_t w) {
    switch (w) {
#define TAMOK_PACK_CASE(W)                                          \
    case W:                                                         \
        pack_detail::pack_fixed<W>(out, a->coeffs, TAMOK_N);        \
        return;
        TAMOK_PACK_DEDICATED_WIDTHS(TAMOK_PACK_CASE)
#undef TAMOK_PACK_CASE
        default:
            pack_detail::pack_generic(out, a->coeffs, TAMOK_N, w);
    }
}

void subpoly_unpack(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w) {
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
