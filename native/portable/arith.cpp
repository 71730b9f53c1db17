// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable kernels of the arithmetic modulo one NTT prime and of the CRT:
// the reference every other table is held against.
#include "native/portable/crt_kernel.h"
#include "native/portable/kernels.h"
#include "native/portable/ntt_kernels.h"

namespace tamok {

namespace k = ntt_kernels;

namespace portable {


// Domain: [-2p, 2p); all intermediate values in (-2p, 2p).  Range: [-p, p).
void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    k::ntt(a->coeffs, p, pinv, zetas);
}

// Domain: [-p, p); every level stays in [-p, p).  Range: (-p, p).
void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas) {
    k::invntt(a->coeffs, p, pinv, scale, zetas);
}

// Domain: [-p, p); every level stays in [-p, p).  Range: [-p, p).
void poly_invntt32_unscaled(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    k::invntt_unscaled(a->coeffs, p, pinv, zetas);
}

// Domain: |a[i] b[i]| < 2^31 p (e.g. both in [-p, p]).  Range: (-p, p).
void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv) {
    for (int i = 0; i < TAMOK_N; ++i) c->coeffs[i] = k::mont_mul(a->coeffs[i], b->coeffs[i], p, pinv);
}

// Domain: [-p, p); sums in (-2p, 2p) fit.  Range: [-p, p).
void poly_add32(poly* c, const poly* a, const poly* b, int32_t p) {
    for (int i = 0; i < TAMOK_N; ++i) c->coeffs[i] = k::cond_reduce(a->coeffs[i] + b->coeffs[i], p);
}

// Domain: [-p, p); differences in (-2p, 2p) fit.  Range: [-p, p).
void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p) {
    for (int i = 0; i < TAMOK_N; ++i) c->coeffs[i] = k::cond_reduce(a->coeffs[i] - b->coeffs[i], p);
}

// Domain: [-p, p).  Range: [-(p-1)/2, (p+1)/2].
void poly_conditional_final_reduce32(poly* a, int32_t p) {
    for (int i = 0; i < TAMOK_N; ++i) a->coeffs[i] = k::cond_final_reduce(a->coeffs[i], p);
}

// Domain: x, twist in [-p, p).  Range: (-p, p).
void poly_twist32(poly* x, const int32_t* twist, int32_t p, int32_t pinv) {
    for (int i = 0; i < TAMOK_N; ++i) x->coeffs[i] = k::mont_mul(x->coeffs[i], twist[i], p, pinv);
}

// Domain: acc in [-p, p), |x[i] y[i]| < 2^31 p; the product lies in (-p, p),
// the sum in (-2p, 2p).  Range: [-p, p).
void poly_mul_acc32(poly* acc, const poly* x, const poly* y, int32_t p, int32_t pinv) {
    for (int i = 0; i < TAMOK_N; ++i)
        acc->coeffs[i] = k::cond_reduce(acc->coeffs[i] + k::mont_mul(x->coeffs[i], y->coeffs[i], p, pinv), p);
}

// Domain: res1 in (-p1, p1), res2 in (-p2, p2).  Range: [-2^23, 2^23 - 1].
// r may be res1 or res2: each coefficient is read before it is written.
void poly_crt(poly* r, const poly* res1, const poly* res2) {
    for (int i = 0; i < TAMOK_N; ++i) r->coeffs[i] = crt_kernels::crt_centred24(res1->coeffs[i], res2->coeffs[i]);
}

}  // namespace portable

}  // namespace tamok
