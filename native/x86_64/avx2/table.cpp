// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 table (table.h), defined once.
#include "native/x86_64/avx2/table.h"

#include "native/x86_64/tables.h"

#if TAMOK_HAVE_AVX2
namespace tamok::x86_64 {

const native::backend avx2 = avx2::kTable;

}  // namespace tamok::x86_64
#endif
