// SPDX-License-Identifier: Apache-2.0 OR MIT
// Prints the kernels this process chose, for dispatch_test: the table of
// native/api.h and the two CPU decisions, as
//   table=<name> avx2=<0|1> avx512=<0|1>
#include <cstdio>

#include "native/api.h"
#include "platform/cpu.h"

int main() {
    std::printf("table=%s avx2=%d avx512=%d\n", tamok::native::active().name, tamok::cpu::use_avx2() ? 1 : 0,
                tamok::cpu::use_avx512() ? 1 : 0);
    return 0;
}
