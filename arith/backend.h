// SPDX-License-Identifier: Apache-2.0 OR MIT
// What a backend of the arithmetic layer may replace, and the choice of one.
//
// A backend is a table of the poly-level kernels modulo one NTT prime and of
// the CRT of one poly. Everything above them (the exported poly_* functions of
// ntt.h and crt.h, the ring products of ring_mul.h) is written once in terms
// of this table. Three backends exist: the portable one (the reference, built
// from ntt_kernels.h and crt_kernel.h) and, in builds with TAMOK_HAVE_AVX2,
// the AVX2 one (arith/avx2/) and the AVX-512 one (arith/avx512/). Every fast
// kernel returns the same bits as its portable twin for every input in the
// documented domain, lazy ranges included.
//
// active() is decided once, from cpu::use_avx512() and cpu::use_avx2(), at
// its first call; the kernels behind it never test the CPU.
#pragma once

#include <cstdint>

#include "arith/poly.h"

namespace tamok::arith {

struct backend {
    const char* name;
    // poly_ntt32, poly_invntt32: domains and ranges as in ntt.h.
    void (*ntt)(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
    void (*invntt)(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas);
    // invntt without the final factor scale R^-1: Range [-p, p), times 1024.
    // For products whose transforms carry that factor already (ring_mul.h).
    void (*invntt_unscaled)(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
    // poly_basemul32, poly_add32, poly_sub32, poly_conditional_final_reduce32.
    // The output may be the same poly as an input.
    void (*basemul)(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv);
    void (*add)(poly* c, const poly* a, const poly* b, int32_t p);
    void (*sub)(poly* c, const poly* a, const poly* b, int32_t p);
    void (*final_reduce)(poly* a, int32_t p);
    // x[i] = mont_mul(x[i], twist[i]): the product by x + 2 in the transform
    // domain (twist = precomputed_twist1 or 2). Domain: [-p, p).  Range: (-p, p).
    void (*twist)(poly* x, const int32_t* twist, int32_t p, int32_t pinv);
    // acc[i] = cond_reduce(acc[i] + mont_mul(x[i], y[i])).
    // Domain: acc in [-p, p), x, y in [-p, p].  Range: acc in [-p, p).
    void (*mul_acc)(poly* acc, const poly* x, const poly* y, int32_t p, int32_t pinv);
    // poly_crt; r may be res1 or res2.
    void (*crt)(poly* r, const poly* res1, const poly* res2);
};

// The reference kernels.
const backend& portable();
// The AVX2 kernels, or nullptr when the build has none or this CPU cannot run
// them (cpu::avx2_supported()); ignores TAMOK_SIGN_PORTABLE.
const backend* avx2();
// The AVX-512 kernels, or nullptr when the build has none or this CPU cannot
// run them (cpu::avx512_supported()); ignores the environment.
const backend* avx512();
// The backend every exported function uses: avx512() when cpu::use_avx512(),
// else avx2() when cpu::use_avx2(), otherwise portable(). Chosen once.
const backend& active();

}  // namespace tamok::arith

// The kernels of each backend under their exported names, for callers that
// want one backend explicitly (tests, benchmarks).
namespace tamok::portable {

void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas);
void poly_invntt32_unscaled(poly* a, int32_t p, int32_t pinv, const int32_t* zetas);
void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv);
void poly_add32(poly* c, const poly* a, const poly* b, int32_t p);
void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p);
void poly_conditional_final_reduce32(poly* a, int32_t p);
void poly_twist32(poly* x, const int32_t* twist, int32_t p, int32_t pinv);
void poly_mul_acc32(poly* acc, const poly* x, const poly* y, int32_t p, int32_t pinv);
void poly_crt(poly* r, const poly* res1, const poly* res2);

}  // namespace tamok::portable
