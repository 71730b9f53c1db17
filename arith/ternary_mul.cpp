// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "arith/ternary_mul.h"

#include <cstddef>

#include "arith/set_bits.h"
#include "platform/secure_clear.h"

namespace tamok {

void ternary_support_of(ternary_support* s, const poly* c) {
    // Where the +1s and the -1s are, 64 coefficients to a mask word, without
    // a branch per coefficient; then the set bits in ascending order, the
    // +1s first. Only the TAU set bits cost a step.
    constexpr int kWords = ternary_detail::kMaskWords;
    constexpr int kAhead = 4;  // a challenge word holds about TAU / 32 set bits
    uint64_t plus[kWords], minus[kWords];
    native::active().ternary_masks(c, plus, minus);
    int n = 0;
    const auto emit = [&](const uint64_t* words) {
        for (int w = 0; w < kWords; ++w) {
            // Public: c is the challenge. Near the end of pos (a support of
            // almost every coefficient) no position is stored ahead.
            const auto base = static_cast<uint32_t>(64 * w);
            n += n <= TAMOK_N - kAhead ? append_set_bits<kAhead>(s->pos + n, words[w], base)
                                       : append_set_bits<0>(s->pos + n, words[w], base);
        }
    };
    emit(plus);
    s->plus = n;
    emit(minus);
    s->minus = n - s->plus;
}

void ternary_detail::mul(const native::backend& be, poly* r, const ternary_support& c, const poly* x) {
    ternary_operand o;
    ternary_operand_of(&o, x);
    be.ternary_rows(r->coeffs, c, o.ext);
    secure_clear(o);
}

void ternary_detail::mul16(const native::backend& be, poly* r, const ternary_support& c, const poly* x) {
    ternary_operand16 o;
    ternary_operand_of(&o, x);
    be.ternary_rows16(r->coeffs, c, o.ext);
    secure_clear(o);
}

void ternary_operand_of(ternary_operand16* o, const poly* x) {
    for (int i = 0; i < TAMOK_N; ++i) {
        // Modulo 2^16, as the rows sum.
        const auto v = static_cast<uint16_t>(static_cast<uint32_t>(x->coeffs[i]));
        o->ext[i] = static_cast<int16_t>(static_cast<uint16_t>(0u - v));
        o->ext[TAMOK_N + i] = static_cast<int16_t>(v);
    }
}

void poly_mul_ternary(poly* r, const ternary_support& c, const ternary_operand16& x) {
    native::active().ternary_rows16(r->coeffs, c, x.ext);
}

void ternary_operand_of(ternary_operand* o, const poly* x) {
    for (int i = 0; i < TAMOK_N; ++i) {
        o->ext[i] = static_cast<int32_t>(0u - static_cast<uint32_t>(x->coeffs[i]));
        o->ext[TAMOK_N + i] = x->coeffs[i];
    }
}

void poly_mul_ternary(poly* r, const ternary_support& c, const ternary_operand& x) {
    native::active().ternary_rows(r->coeffs, c, x.ext);
}

void poly_mul_ternary(poly* r, const ternary_support& c, const poly* x) {
    ternary_detail::mul(native::active(), r, c, x);
}

}  // namespace tamok
