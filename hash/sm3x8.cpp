// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable lane kernel and the choice of backend.
#include "hash/sm3x8.h"

#include "hash/sm3.h"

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
// An 8-lane step costs about as much as three to four single-lane blocks,
// whatever the number of lanes carrying data, so lanes pay from four blocks
// on (c_tilde's one or two output blocks go one by one). A round is a chain
// of dependent vector operations that one set of eight lanes cannot hide:
// two sets interleaved (the 16-lane kernel) beat two 8-lane steps, so
// batches beyond eight take it. Figures: bench_hash (BM_Sm3CompressX8,
// BM_Sm3CompressX16, BM_Sm3Compress) and README Speed.
constexpr Backend kAvx2 = {"avx2", tamok::detail::sm3_compress_x86_v3, detail::compress_x8_avx2, 4,
                           detail::compress_x16_avx2, detail::compress_digests_avx2};

// The portable kernels as this CPU runs them when the AVX2 kernels are
// switched off: the single-lane compression is the same source compiled with
// rorx, lanes one by one.
constexpr Backend kPortableBmi2 = {"portable-rorx", tamok::detail::sm3_compress_x86_v3,
                                   detail::compress_x8_serial_bmi2, 1};
#endif

#if TAMOK_HAVE_AVX512
// In zmm registers a 16-lane step costs about what an 8-lane step costs in
// ymm, so lanes pay from three blocks on and wide batches take 16 lanes.
constexpr Backend kAvx512 = {"avx512", tamok::detail::sm3_compress_x86_v3, detail::compress_x8_avx512, 3,
                             detail::compress_x16_avx512, detail::compress_digests_avx512};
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
