// SPDX-License-Identifier: Apache-2.0 OR MIT
// Recombination of the residues of the two primes.
#include "arith/crt.h"

#include "native/api.h"
#include "native/portable/crt_kernel.h"

namespace tamok {

int64_t crt(int32_t res1, int32_t res2) { return crt_kernels::crt(res1, res2); }

void poly_crt(poly* r, const poly* res1, const poly* res2) { native::active().crt(r, res1, res2); }

}  // namespace tamok
