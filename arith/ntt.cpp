// SPDX-License-Identifier: Apache-2.0 OR MIT
// Arithmetic modulo one NTT prime (the four constant tables: native/ntt_tables.cpp).
#include "arith/ntt.h"

#include "native/api.h"
#include "native/portable/ntt_kernels.h"

namespace tamok {

namespace k = ntt_kernels;

// Domain: |a b| < 2^31 p.  Range: (-p, p).
int32_t montgomery_mul32(int32_t a, int32_t b, int32_t p, int32_t pinv) {
    return k::mont_mul(a, b, p, pinv);
}

// Domain: [-2p, 2p).  Range: [-p, p).
int32_t conditional_reduce32(int32_t a, int32_t p) { return k::cond_reduce(a, p); }

// Domain: [-p, p).  Range: [-(p-1)/2, (p+1)/2].
int32_t conditional_final_reduce32(int32_t a, int32_t p) { return k::cond_final_reduce(a, p); }

// Domain: a, b in [-p, p), so a +- b in (-2p, 2p) fits (2p < 2^31).  Range: [-p, p).
int32_t add32(int32_t a, int32_t b, int32_t p) { return k::cond_reduce(a + b, p); }
int32_t sub32(int32_t a, int32_t b, int32_t p) { return k::cond_reduce(a - b, p); }


// The exported kernels run the chosen backend.
void poly_ntt32(poly* a, int32_t p, int32_t pinv, const int32_t* zetas) {
    native::active().ntt(a, p, pinv, zetas);
}

void poly_invntt32(poly* a, int32_t p, int32_t pinv, int32_t scale, const int32_t* zetas) {
    native::active().invntt(a, p, pinv, scale, zetas);
}

void poly_basemul32(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv) {
    native::active().basemul(c, a, b, p, pinv);
}

void poly_add32(poly* c, const poly* a, const poly* b, int32_t p) { native::active().add(c, a, b, p); }

void poly_sub32(poly* c, const poly* a, const poly* b, int32_t p) { native::active().sub(c, a, b, p); }

void poly_conditional_final_reduce32(poly* a, int32_t p) { native::active().final_reduce(a, p); }

}  // namespace tamok
