// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "arith/ternary_mul.h"

#include <cstddef>

#include "platform/secure_clear.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>
#endif

namespace tamok {

void ternary_support_of(ternary_support* s, const poly* c) {
    // Two passes, so that the +1s and the -1s each come in ascending order.
    int n = 0;
    for (int i = 0; i < TAMOK_N; ++i) {
        // Public: c is the challenge.
        if (c->coeffs[i] == 1) s->pos[n++] = static_cast<uint16_t>(i);
    }
    s->plus = n;
    for (int i = 0; i < TAMOK_N; ++i) {
        if (c->coeffs[i] == -1) s->pos[n++] = static_cast<uint16_t>(i);
    }
    s->minus = n - s->plus;
}

namespace ternary_detail {

namespace {
// Output coefficients per pass over the support: the accumulators of one
// block stay in registers while every row is added.
constexpr int kBlock = 64;
constexpr int kPortableBlock = 16;
static_assert(TAMOK_N % kBlock == 0 && TAMOK_N % kPortableBlock == 0);
}  // namespace

void mul_rows_portable(int32_t* r, const ternary_support& c, const int32_t* ext) {
    // Sixteen sums at a time: four 128-bit registers where the compiler
    // vectorises for the baseline target.
    constexpr int B = kPortableBlock;
    for (int k0 = 0; k0 < TAMOK_N; k0 += B) {
        // Sums in uint32_t: they are exact (the callers' bounds), and the
        // unsigned form keeps any wrap defined.
        uint32_t acc[B] = {};
        for (int t = 0; t < c.plus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int i = 0; i < B; ++i) acc[i] += static_cast<uint32_t>(row[i]);
        }
        for (int t = c.plus; t < c.plus + c.minus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int i = 0; i < B; ++i) acc[i] -= static_cast<uint32_t>(row[i]);
        }
        for (int i = 0; i < B; ++i) r[k0 + i] = static_cast<int32_t>(acc[i]);
    }
}

#if TAMOK_HAVE_AVX2
TAMOK_TARGET_AVX2 void mul_rows_avx2(int32_t* r, const ternary_support& c, const int32_t* ext) {
    constexpr int V = kBlock / 8;
    for (int k0 = 0; k0 < TAMOK_N; k0 += kBlock) {
        __m256i acc[V];
        for (auto& a : acc) a = _mm256_setzero_si256();
        for (int t = 0; t < c.plus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) {
                acc[v] = _mm256_add_epi32(acc[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * v)));
            }
        }
        for (int t = c.plus; t < c.plus + c.minus; ++t) {
            const int32_t* row = ext + TAMOK_N + k0 - c.pos[t];
            for (int v = 0; v < V; ++v) {
                acc[v] = _mm256_sub_epi32(acc[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * v)));
            }
        }
        for (int v = 0; v < V; ++v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + k0 + 8 * v), acc[v]);
    }
}
#endif

namespace {

using rows_fn = void (*)(int32_t*, const ternary_support&, const int32_t*);

void mul_with(rows_fn rows, poly* r, const ternary_support& c, const poly* x) {
    alignas(64) int32_t ext[2 * TAMOK_N];
    for (int i = 0; i < TAMOK_N; ++i) {
        ext[i] = static_cast<int32_t>(0u - static_cast<uint32_t>(x->coeffs[i]));
        ext[TAMOK_N + i] = x->coeffs[i];
    }
    rows(r->coeffs, c, ext);
    secure_clear(ext);
}

}  // namespace

void mul_portable(poly* r, const ternary_support& c, const poly* x) { mul_with(mul_rows_portable, r, c, x); }
#if TAMOK_HAVE_AVX2
void mul_avx2(poly* r, const ternary_support& c, const poly* x) { mul_with(mul_rows_avx2, r, c, x); }
#endif

}  // namespace ternary_detail

void poly_mul_ternary(poly* r, const ternary_support& c, const poly* x) {
#if TAMOK_HAVE_AVX2
    if (cpu::use_avx2()) {
        ternary_detail::mul_avx2(r, c, x);
        return;
    }
#endif
    ternary_detail::mul_portable(r, c, x);
}

}  // namespace tamok
