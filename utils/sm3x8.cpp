// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable lane kernel and the choice of backend.
#include "utils/sm3x8.h"

#include "utils/auxfunc.h"

namespace tamok::sm3 {

namespace detail {

void compress_x8_portable(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks) {
    for (int l = 0; l < lanes; ++l) tamok::detail::sm3_compress_portable(states[l], blocks[l], nblocks);
}

#if TAMOK_HAVE_AVX2
void compress_x8_serial_bmi2(uint32_t (*states)[8], const uint8_t* const* blocks, int lanes, uint64_t nblocks) {
    for (int l = 0; l < lanes; ++l) tamok::detail::sm3_compress_x86_v3(states[l], blocks[l], nblocks);
}
#endif

}  // namespace detail

namespace {

// One lane costs the same as one single-lane compression.
constexpr Backend kPortable = {"portable", tamok::detail::sm3_compress_portable, detail::compress_x8_portable, 1};

#if TAMOK_HAVE_AVX2
// The threshold is measured: on the development machine (AMD EPYC, 2.6 GHz;
// bench_hash pinned to one core, other jobs running) an 8-lane step costs
// the same whatever the number of lanes carrying data, 542-555 ns in one
// session and 446-476 ns in a later one (BM_Sm3CompressX8/1/1..8), against
// 172 ns and 138 ns for a single-lane block (BM_Sm3Compress/1): 3.2 to 3.4
// blocks a step. Three blocks one by one (516 ns, 414 ns) are still cheaper
// than a step, four (688 ns, 552 ns) are not. So lanes pay from four blocks
// on; c_tilde's output blocks (one to two) go one by one.
//
// A round is a chain of about nine dependent vector operations, which one
// set of eight lanes cannot hide: two sets interleaved run sixteen lanes in
// 720-780 ns against 870-930 ns for two 8-lane steps (a 16-lane step of
// the two-set kernel with 16 lanes against two of the one-set kernel, same
// session, same core), so batches beyond eight take the 16-lane kernel.
constexpr Backend kAvx2 = {"avx2", tamok::detail::sm3_compress_x86_v3, detail::compress_x8_avx2, 4,
                           detail::compress_x16_avx2, detail::compress_digests_avx2};

// The portable kernels as this CPU runs them when the AVX2 kernels are
// switched off: the single-lane compression is the same source compiled with
// rorx, lanes one by one. (On the development machine the two builds run a
// block in the same 170-172 ns: BM_Sm3Compress/0 and /1.)
constexpr Backend kPortableBmi2 = {"portable-rorx", tamok::detail::sm3_compress_x86_v3,
                                   detail::compress_x8_serial_bmi2, 1};
#endif

#if TAMOK_HAVE_AVX512
// bench_hash here (AMD EPYC with AVX-512, one core): BM_Sm3Compress/1 169 ns;
// an 8-lane step in ymm (BM_Sm3CompressX8/2/*) 387-416 ns, so lanes pay from
// three blocks on (2 lanes 407 ns against 2 x 169 ns); a 16-lane step in zmm
// (BM_Sm3CompressX16/*) 440 ns, 27.5 ns per lane-block at 16 lanes against
// 52 ns in ymm and 72 ns for the AVX2 kernel.
constexpr Backend kAvx512 = {"avx512",
                             tamok::detail::sm3_compress_x86_v3,
                             detail::compress_x8_avx512,
                             3,
                             detail::compress_x16_avx512,
                             detail::compress_digests_avx512,
                             detail::compress_digests_x32_avx512};
#endif

}  // namespace

const Backend& portable() { return kPortable; }

const Backend* avx2() {
#if TAMOK_HAVE_AVX2
    if (cpu::avx2_supported()) return &kAvx2;
#endif
    return nullptr;
}

const Backend* avx512() {
#if TAMOK_HAVE_AVX512
    if (cpu::avx512_supported()) return &kAvx512;
#endif
    return nullptr;
}

const Backend* portable_bmi2() {
#if TAMOK_HAVE_AVX2
    if (cpu::avx2_supported()) return &kPortableBmi2;
#endif
    return nullptr;
}

const Backend& backend() {
    static const Backend& chosen = []() -> const Backend& {
#if TAMOK_HAVE_AVX512
        if (cpu::use_avx512()) return kAvx512;
#endif
#if TAMOK_HAVE_AVX2
        if (cpu::use_avx2()) return kAvx2;
        if (cpu::avx2_supported()) return kPortableBmi2;
#endif
        return kPortable;
    }();
    return chosen;
}

}  // namespace tamok::sm3
