// SPDX-License-Identifier: Apache-2.0 OR MIT
// Prints the kernels this process chose, for dispatch_test: the ring backend,
// the SM3 backend and the two CPU decisions, as
//   arith=<name> sm3=<name> avx2=<0|1> avx512=<0|1>
#include <cstdio>

#include "arith/backend.h"
#include "platform/cpu.h"
#include "hash/sm3x8.h"

int main() {
    std::printf("arith=%s sm3=%s avx2=%d avx512=%d\n", tamok::arith::active().name, tamok::sm3::backend().name,
                tamok::cpu::use_avx2() ? 1 : 0, tamok::cpu::use_avx512() ? 1 : 0);
    return 0;
}
