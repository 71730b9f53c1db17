// SPDX-License-Identifier: Apache-2.0 OR MIT
// Recombination of the residues of the two primes.
#include "arith/crt.h"

#include "arith/backend.h"
#include "arith/crt_kernel.h"

namespace tamok {

int64_t crt(int32_t res1, int32_t res2) { return crt_kernels::crt(res1, res2); }

// Domain: res1 in (-p1, p1), res2 in (-p2, p2).  Range: [-2^23, 2^23 - 1].
// r may be res1 or res2: each coefficient is read before it is written.
void portable::poly_crt(poly* r, const poly* res1, const poly* res2) {
    for (int i = 0; i < TAMOK_N; ++i) r->coeffs[i] = crt_kernels::crt_centred24(res1->coeffs[i], res2->coeffs[i]);
}

void poly_crt(poly* r, const poly* res1, const poly* res2) { arith::active().crt(r, res1, res2); }

}  // namespace tamok
