// SPDX-License-Identifier: Apache-2.0 OR MIT
// The backend tables and the one-time choice between them.
#include "arith/backend.h"

#include "arith/avx2/kernels.h"
#include "arith/avx512/kernels.h"
#include "platform/cpu.h"

namespace tamok::arith {
namespace {

// Holds one constant table of kernels per backend and picks the table that the exported functions
// run. The tables are filled by position, so their order must follow the fields of backend;
// poly_add32 and poly_sub32 have the same signature, and swapping them would compile.
constexpr backend kPortable = {
    "portable",
    portable::poly_ntt32,
    portable::poly_invntt32,
    portable::poly_invntt32_unscaled,
    portable::poly_basemul32,
    portable::poly_add32,
    portable::poly_sub32,
    portable::poly_conditional_final_reduce32,
    portable::poly_twist32,
    portable::poly_mul_acc32,
    portable::poly_crt,
};

#if TAMOK_HAVE_AVX2
constexpr backend kAvx2 = {
    "avx2",
    avx2::poly_ntt32,
    avx2::poly_invntt32,
    avx2::poly_invntt32_unscaled,
    avx2::poly_basemul32,
    avx2::poly_add32,
    avx2::poly_sub32,
    avx2::poly_conditional_final_reduce32,
    avx2::poly_twist32,
    avx2::poly_mul_acc32,
    avx2::poly_crt,
};
#endif

#if TAMOK_HAVE_AVX512
constexpr backend kAvx512 = {
    "avx512",
    avx512::poly_ntt32,
    avx512::poly_invntt32,
    avx512::poly_invntt32_unscaled,
    avx512::poly_basemul32,
    avx512::poly_add32,
    avx512::poly_sub32,
    avx512::poly_conditional_final_reduce32,
    avx512::poly_twist32,
    avx512::poly_mul_acc32,
    avx512::poly_crt,
};
#endif

}  // namespace

const backend& portable() { return kPortable; }

const backend* avx2() {
#if TAMOK_HAVE_AVX2
    // The table exists in the build, but it is handed out only if this CPU can run it, so callers
    // must test for null.
    return cpu::avx2_supported() ? &kAvx2 : nullptr;
#else
    return nullptr;
#endif
}

const backend* avx512() {
#if TAMOK_HAVE_AVX512
    return cpu::avx512_supported() ? &kAvx512 : nullptr;
#else
    return nullptr;
#endif
}

// The result is dereferenced untested, so cpu::use_avx512() and cpu::use_avx2() may hold only
// where the matching function returns a table. AVX-512 is asked first and wins when both hold.
const backend& active() {
    // Initialised once (thread-safe); later calls only load the pointer.
    static const backend* const chosen = cpu::use_avx512() ? avx512() : cpu::use_avx2() ? avx2() : &kPortable;
    return *chosen;
}

}  // namespace tamok::arith
