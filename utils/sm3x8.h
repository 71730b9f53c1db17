// SPDX-License-Identifier: Apache-2.0 OR MIT
// SM3 backends: the compression kernels a backend may replace, and the XOF
// entries that run on a chosen backend.
//
// A backend supplies two kernels:
//   compress     one chaining state, nblocks consecutive 64-byte blocks (the
//                chained case: long messages, the public-key hash);
//   compress_x8  up to eight independent states, lane l compressing nblocks
//                consecutive blocks from blocks[l] into states[l] (the
//                independent case: the counter blocks of the XOF, the streams
//                of the samplers).
// and a backend may add
//   compress_x16 up to sixteen independent states in one call, for batches of
//                nine or more (the same shape as compress_x8).
// The portable backend is the reference: its compress_x8 is eight single-lane
// compressions. The AVX2 backend (built when TAMOK_HAVE_AVX2) runs the eight
// lanes in the eight 32-bit slots of the ymm registers, and sixteen as two
// such sets interleaved; the AVX-512 backend
// (TAMOK_HAVE_AVX512) runs eight lanes in ymm and sixteen in zmm registers
// with single-instruction rotates and three-input logic. backend() is chosen
// once from cpu::use_avx512() and cpu::use_avx2(); all backends give
// identical results.
//
// CT: the kernels are add-rotate-xor on 32-bit words; neither branches nor
// addresses depend on state or block contents (the lane count and block count
// are public).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/cpu.h"

namespace tamok::sm3 {

inline constexpr int kLanes = 8;
// The most lanes any backend's compress_x16 takes.
inline constexpr int kMaxLanes = 16;
// The most lanes a backend's compress_digests_x32 takes.
inline constexpr int kWideLanes = 32;

// Round constants already rotated by the round index, shared by every
// compression: T_j <<< (j mod 32), with T_j = 0x79cc4519 for rounds 0-15 and
// 0x7a879d8a for rounds 16-63.
inline constexpr std::array<uint32_t, 64> kRoundConstants = [] {
    std::array<uint32_t, 64> t{};
    for (int j = 0; j < 64; ++j) {
        t[static_cast<std::size_t>(j)] = std::rotl(j < 16 ? 0x79cc4519u : 0x7a879d8au, j % 32);
    }
    return t;
}();
static_assert(kRoundConstants[0] == 0x79cc4519u && kRoundConstants[1] == 0xf3988a32u &&
              kRoundConstants[15] == 0x228cbce6u);
static_assert(kRoundConstants[16] == 0x9d8a7a87u && kRoundConstants[32] == 0x7a879d8au &&
              kRoundConstants[63] == 0x3d43cec5u);

struct Backend {
    const char* name;
    void (*compress)(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks);
    // lanes in 1..kLanes; states[l] and blocks[l] for l >= lanes are not touched.
    void (*compress_x8)(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
    // Fewest independent blocks worth a compress_x8 call; smaller batches go
    // through compress one by one (an 8-lane step costs the same however many
    // lanes carry data).
    int min_lanes;
    // lanes in 1..kMaxLanes, as compress_x8; null when the backend has no
    // kernel wider than compress_x8. Callers use it for batches of more than
    // kLanes.
    void (*compress_x16)(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks) = nullptr;
    // lanes in 1..kMaxLanes, each lane from its own starting state, digests
    // out: digests[l][0 .. 32) = the state after compressing nblocks blocks
    // of blocks[l] from h0[l], big-endian (sm3_store_digest); h0 entries may
    // repeat, and h0 is not changed. The counter blocks of the XOF, without
    // copying a state in or a digest out per lane. Null when the backend has
    // none: callers copy the states and store the digests around
    // compress_x8 / compress_x16.
    void (*compress_digests)(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes, uint64_t nblocks,
                             uint8_t* const* digests) = nullptr;
    // compress_digests with lanes in 1..kWideLanes: for the batches of more
    // than kMaxLanes independent blocks (the XOF's counters across its
    // messages). Null when the backend has none: callers batch by kMaxLanes.
    void (*compress_digests_x32)(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes,
                                 uint64_t nblocks, uint8_t* const* digests) = nullptr;
};

// The backend this process runs (decided once).
const Backend& backend();
// The reference backend.
const Backend& portable();
// The AVX2 backend, or null when it is not built or this CPU cannot run it
// (whatever TAMOK_SIGN_PORTABLE says, so that tests can compare).
const Backend* avx2();
// The AVX-512 backend, or null when it is not built or this CPU (or the
// operating system) cannot run it, whatever the environment says.
const Backend* avx512();
// What backend() is with TAMOK_SIGN_PORTABLE=1 on a CPU with AVX2 and BMI2:
// the portable kernels, the single-lane one built with rorx. Null elsewhere.
const Backend* portable_bmi2();

// pseudoXOF, pseudoXOF_concat and pseudoXOF_x8 on the given backend.
void xof(const Backend& be, uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out);
void xof_concat(const Backend& be, uint64_t out_bits, const uint8_t* a, uint64_t a_len, const uint8_t* b,
                uint64_t b_len, uint8_t* out);
void xof_x8(const Backend& be, int n, uint64_t out_bits, const uint8_t* const* in, uint64_t in_bits,
            uint8_t* const* out);
// The same for n messages P_m || in[m] whose first prefix_bytes (a multiple
// of 64, possibly 0) are already compressed: h0[m] is the chaining state
// after P_m. Lets a prefix shared by many messages be compressed once.
void xof_x8_after(const Backend& be, int n, const uint32_t (*h0)[8], uint64_t prefix_bytes, uint64_t out_bits,
                  const uint8_t* const* in, uint64_t in_bits, uint8_t* const* out);

// The XOF as one counter at a time through the portable single-lane
// compression: the reference the lane paths are held against.
void xof_reference(uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out);

namespace detail {
void compress_x8_portable(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
#if TAMOK_HAVE_AVX2
// For CPUs with AVX2 (cpu::avx2_supported()): eight lanes in ymm registers,
// and sixteen as two sets of eight whose rounds are interleaved.
void compress_x8_avx2(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void compress_x16_avx2(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void compress_digests_avx2(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes, uint64_t nblocks,
                           uint8_t* const* digests);
// The lanes one by one through the rorx build of the single-lane compression.
void compress_x8_serial_bmi2(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
#endif
#if TAMOK_HAVE_AVX512
// For CPUs with AVX-512 F, VL and BW (cpu::avx512_supported()): sixteen lanes
// in zmm registers, and eight in ymm registers with the same instructions.
void compress_x16_avx512(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void compress_x8_avx512(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks);
void compress_digests_avx512(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes, uint64_t nblocks,
                             uint8_t* const* digests);
// Up to thirty-two lanes as two sets of sixteen whose rounds are interleaved.
void compress_digests_x32_avx512(const uint32_t* const* h0, const uint8_t* const* blocks, int lanes,
                                 uint64_t nblocks, uint8_t* const* digests);
#endif
}  // namespace detail

}  // namespace tamok::sm3
