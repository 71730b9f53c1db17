// SPDX-License-Identifier: Apache-2.0 OR MIT
// For benchmarks only: run the library on another table, e.g. one whose
// entries count their calls before calling the chosen table's (the kernel
// tally of bench/). Not for concurrent use with the library: call it
// before any other thread runs an entry.
#pragma once

#include "native/api.h"

namespace tamok::native::testing {

// From now on active() returns t, which must outlive every later call.
void replace_active(const backend& t);

}  // namespace tamok::native::testing
