// SPDX-License-Identifier: Apache-2.0 OR MIT
// The x86-64 tables (native/backends.cpp lists them and chooses one).
#pragma once

#include "native/api.h"
#include "platform/cpu.h"

namespace tamok::x86_64 {

#if TAMOK_HAVE_AVX2
// The portable kernels with the rorx build of the SM3 compression.
extern const native::backend portable_rorx;
// avx2/table.cpp.
extern const native::backend avx2;
#endif
#if TAMOK_HAVE_AVX512
// avx512/table.cpp.
extern const native::backend avx512;
#endif

}  // namespace tamok::x86_64
