// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations. Wrapping sums, differences and left shifts are
// formed on uint32_t and converted back (modular since C++20), so no signed
// overflow occurs for any input; right shifts of int32_t are arithmetic.
#include "arith/polyops.h"
#include "arith/testing.h"

namespace tamok {
namespace {

constexpr uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
constexpr int32_t s(uint32_t v) { return static_cast<int32_t>(v); }

// Applies f coefficient-wise; r may be a or b.
template <class F>
void map2(poly* r, const poly* a, const poly* b, F f) {
    for (int i = 0; i < TAMOK_N; ++i) r->coeffs[i] = f(a->coeffs[i], b->coeffs[i]);
}
template <class F>
void map1(poly* r, const poly* a, F f) {
    for (int i = 0; i < TAMOK_N; ++i) r->coeffs[i] = f(a->coeffs[i]);
}

}  // namespace

// Any inputs; wraps modulo 2^32.
void poly_add(poly* r, const poly* a, const poly* b) {
    map2(r, a, b, [](int32_t x, int32_t y) { return s(u(x) + u(y)); });
}

// Any inputs; wraps modulo 2^32.
void poly_sub(poly* r, const poly* a, const poly* b) {
    map2(r, a, b, [](int32_t x, int32_t y) { return s(u(x) - u(y)); });
}

// k in 1..31, any input.  Out: [-2^(k-1), 2^(k-1) - 1], congruent mod 2^k.
// (a + h) wraps, which changes nothing modulo 2^k.
void poly_reduce_pow2(poly* r, const poly* a, int32_t k) {
    const uint32_t h = 1u << (k - 1);
    const uint32_t mask = (h << 1) - 1u;
    map1(r, a, [=](int32_t x) { return s(((u(x) + h) & mask) - h); });
}

// x > y >= 1, d = x - y <= 31, any input.  Out: [0, 2^y - 1]: the input
// divided by 2^d rounded half up, modulo 2^y. (a + h) wraps modulo 2^32.
void poly_round_xtoy(poly* r, const poly* a, int32_t x, int32_t y) {
    const int32_t d = x - y;
    const uint32_t h = 1u << (d - 1);
    const int32_t mask = s((1u << y) - 1u);
    map1(r, a, [=](int32_t v) { return (s(u(v) + h) >> d) & mask; });
}

// d in 0..31, any input: floor(a / 2^d).
void poly_compress(poly* a, int32_t d) {
    map1(a, a, [=](int32_t v) { return v >> d; });
}

// d in 0..31, any input: a 2^d modulo 2^32.
void poly_decompress(poly* a, int32_t d) {
    map1(a, a, [=](int32_t v) { return s(u(v) << d); });
}

// s in 0..31, any input: a 2^s modulo 2^32.
void poly_shift(poly* a, int32_t sh) {
    map1(a, a, [=](int32_t v) { return s(u(v) << sh); });
}

}  // namespace tamok
