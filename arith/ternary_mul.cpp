// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "arith/ternary_mul.h"

#include <bit>
#include <cstddef>

#include "native/x86_64/avx512/ternary.h"
#include "platform/secure_clear.h"

namespace tamok {

void ternary_support_of(ternary_support* s, const poly* c) {
    // Where the +1s and the -1s are, 64 coefficients to a mask word, without
    // a branch per coefficient; then the set bits in ascending order, the
    // +1s first. Only the TAU set bits cost a step.
    constexpr int kWords = ternary_detail::kMaskWords;
    uint64_t plus[kWords], minus[kWords];
#if TAMOK_HAVE_AVX2
    if (cpu::use_avx2()) {
        ternary_detail::support_masks_avx2(c, plus, minus);
    } else {
        ternary_detail::support_masks_portable(c, plus, minus);
    }
#else
    ternary_detail::support_masks_portable(c, plus, minus);
#endif
    int n = 0;
    const auto emit = [&](const uint64_t* words) {
        for (int w = 0; w < kWords; ++w) {
            // Public: c is the challenge.
            for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
                s->pos[n++] = static_cast<uint16_t>(64 * w + std::countr_zero(bits));
            }
        }
    };
    emit(plus);
    s->plus = n;
    emit(minus);
    s->minus = n - s->plus;
}

namespace ternary_detail {

void support_masks_portable(const poly* c, uint64_t* plus, uint64_t* minus) {
    for (int w = 0; w < kMaskWords; ++w) {
        uint64_t p = 0, m = 0;
        for (int k = 0; k < 64; ++k) {
            const int32_t v = c->coeffs[64 * w + k];
            p |= static_cast<uint64_t>(v == 1) << k;
            m |= static_cast<uint64_t>(v == -1) << k;
        }
        plus[w] = p;
        minus[w] = m;
    }
}

namespace {

using rows_fn = void (*)(int32_t*, const ternary_support&, const int32_t*);

void mul_with(rows_fn rows, poly* r, const ternary_support& c, const poly* x) {
    ternary_operand o;
    ternary_operand_of(&o, x);
    rows(r->coeffs, c, o.ext);
    secure_clear(o);
}

rows_fn dispatched_rows() {
#if TAMOK_HAVE_AVX512
    if (cpu::use_avx512()) return avx512::ternary_rows;
#endif
#if TAMOK_HAVE_AVX2
    if (cpu::use_avx2()) return mul_rows_avx2;
#endif
    return mul_rows_portable;
}

}  // namespace

void mul_portable(poly* r, const ternary_support& c, const poly* x) { mul_with(mul_rows_portable, r, c, x); }
#if TAMOK_HAVE_AVX2
void mul_avx2(poly* r, const ternary_support& c, const poly* x) { mul_with(mul_rows_avx2, r, c, x); }
#endif

}  // namespace ternary_detail

void ternary_operand_of(ternary_operand* o, const poly* x) {
    for (int i = 0; i < TAMOK_N; ++i) {
        o->ext[i] = static_cast<int32_t>(0u - static_cast<uint32_t>(x->coeffs[i]));
        o->ext[TAMOK_N + i] = x->coeffs[i];
    }
}

void poly_mul_ternary(poly* r, const ternary_support& c, const ternary_operand& x) {
    ternary_detail::dispatched_rows()(r->coeffs, c, x.ext);
}

void poly_mul_ternary(poly* r, const ternary_support& c, const poly* x) {
    ternary_detail::mul_with(ternary_detail::dispatched_rows(), r, c, x);
}

}  // namespace tamok
