// SPDX-License-Identifier: Apache-2.0 OR MIT
// The positions of the set bits of a public word, for the sparse lists (the
// challenge's support, the hint indices).
#pragma once

#include <bit>
#include <cstdint>

namespace tamok {

// Appends base + k for every set bit k of bits to out, in ascending order,
// and returns how many. The first Ahead positions are stored whether their
// bits exist or not (past the last set bit they read base + 64), so that a
// word with at most Ahead bits costs no branch on its count: a loop that
// ends after a data-dependent number of steps mispredicts its exit about
// once per word, which cost more than the whole list for the sparse words
// these are. Writes out[0 .. max(count, Ahead)) (Ahead 0: only the list). bits
// is public.
// The number of set bits, by the pairwise sums in the word (std::popcount
// is a library call in a build for the baseline instruction set).
constexpr int bit_count(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}
static_assert(bit_count(0) == 0 && bit_count(~uint64_t{0}) == 64 && bit_count(0x8000000000000001u) == 2);

template <int Ahead>
inline int append_set_bits(uint16_t* out, uint64_t bits, uint32_t base) {
    static_assert(Ahead >= 0 && Ahead <= 64);
    const int count = bit_count(bits);
    for (int k = 0; k < Ahead; ++k) {
        out[k] = static_cast<uint16_t>(base + static_cast<uint32_t>(std::countr_zero(bits)));
        bits &= bits - 1;
#if defined(__GNUC__)
        // Keeps the compiler from branching to a path for a cleared word
        // (whose stores it would know), which brings back the branch per word.
        __asm__("" : "+r"(bits));
#endif
    }
    // Rare for the lists above: more than Ahead bits in one word.
    for (int k = Ahead; bits != 0; ++k, bits &= bits - 1) {
        out[k] = static_cast<uint16_t>(base + static_cast<uint32_t>(std::countr_zero(bits)));
    }
    return count;
}

}  // namespace tamok
