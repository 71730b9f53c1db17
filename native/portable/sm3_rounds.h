// SPDX-License-Identifier: Apache-2.0 OR MIT
// The single-lane SM3 compression, inline: the portable table's kernel
// (sm3.cpp) and its rorx build for x86-64 CPUs with BMI2 (x86_64/sm3_rorx.cpp)
// are this one source compiled twice.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "native/types.h"

namespace tamok::native::sm3_rounds {

[[gnu::always_inline]] inline uint32_t load_be32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    return w;
}

[[gnu::always_inline]] inline uint32_t p0(uint32_t x) { return x ^ std::rotl(x, 9) ^ std::rotl(x, 17); }
[[gnu::always_inline]] inline uint32_t p1(uint32_t x) { return x ^ std::rotl(x, 15) ^ std::rotl(x, 23); }

// One round j on the registers (a..h). Instead of shifting all eight words,
// the round writes its results into the registers that the next round reads
// as A (d := TT1) and E (h := P0(TT2)) and rotates b and f in place; the
// caller then renames (a,b,c,d,e,f,g,h) -> (d,a,b,c,h,e,f,g). All arithmetic
// is on uint32_t and wraps modulo 2^32 as SM3 requires.
//
// w is the 16-word window of the message expansion: slot n mod 16 holds W_n.
// Before round j >= 12 the word W_{j+4} is expanded on the fly into the slot of
// W_{j-12}, which no later round reads.
template <int J>
[[gnu::always_inline]] inline void round(uint32_t a, uint32_t& b, uint32_t c, uint32_t& d, uint32_t e,
                                         uint32_t& f, uint32_t g, uint32_t& h, uint32_t* w) {
    if constexpr (J >= 12) {
        constexpr int n = J + 4;
        w[n & 15] = p1(w[(n - 16) & 15] ^ w[(n - 9) & 15] ^ std::rotl(w[(n - 3) & 15], 15)) ^
                    std::rotl(w[(n - 13) & 15], 7) ^ w[(n - 6) & 15];
    }
    const uint32_t wj = w[J & 15];
    const uint32_t wj4 = w[(J + 4) & 15];
    // The sums are grouped so that the values produced last by the previous
    // round (e, then ss1 and ss2) enter last: e arrives after a, and a round
    // then costs one chain a -> ss1 -> (d, h) of six dependent operations.
    const uint32_t a12 = std::rotl(a, 12);
    const uint32_t ss1 = std::rotl((a12 + sm3::kRoundConstants[J]) + e, 7);
    const uint32_t ss2 = ss1 ^ a12;
    uint32_t ff, gg;
    if constexpr (J < 16) {
        ff = a ^ b ^ c;
        gg = e ^ f ^ g;
    } else {
        ff = (a & b) | ((a | b) & c);  // majority
        gg = ((f ^ g) & e) ^ g;        // choose: e ? f : g
    }
    d = (ff + (d + (wj ^ wj4))) + ss2;
    h = p0((gg + (h + wj)) + ss1);
    b = std::rotl(b, 9);
    f = std::rotl(f, 19);
}

// Four rounds bring the register names back to their starting order.
template <int J>
[[gnu::always_inline]] inline void four_rounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                               uint32_t& e, uint32_t& f, uint32_t& g, uint32_t& h,
                                               uint32_t* w) {
    round<J>(a, b, c, d, e, f, g, h, w);
    round<J + 1>(d, a, b, c, h, e, f, g, w);
    round<J + 2>(c, d, a, b, g, h, e, f, w);
    round<J + 3>(b, c, d, a, f, g, h, e, w);
}

template <std::size_t... I>
[[gnu::always_inline]] inline void all_rounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                              uint32_t& e, uint32_t& f, uint32_t& g, uint32_t& h,
                                              uint32_t* w, std::index_sequence<I...>) {
    (four_rounds<static_cast<int>(4 * I)>(a, b, c, d, e, f, g, h, w), ...);
}

// The compression loop over nblocks blocks; instantiated once portably and
// once for AVX2 + BMI2 CPUs (rotations by rorx without a register copy).
[[gnu::always_inline]] inline void compress_blocks(uint32_t state[8], const uint8_t* blocks,
                                                   uint64_t nblocks) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (uint64_t i = 0; i < nblocks; ++i, blocks += 64) {
        uint32_t w[16];
        for (int k = 0; k < 16; ++k) w[k] = load_be32(blocks + 4 * k);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e, f0 = f, g0 = g, h0 = h;
        all_rounds(a, b, c, d, e, f, g, h, w, std::make_index_sequence<16>{});
        a ^= a0, b ^= b0, c ^= c0, d ^= d0, e ^= e0, f ^= f0, g ^= g0, h ^= h0;
    }
    state[0] = a, state[1] = b, state[2] = c, state[3] = d;
    state[4] = e, state[5] = f, state[6] = g, state[7] = h;
}

}  // namespace tamok::native::sm3_rounds
