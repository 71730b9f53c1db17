// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tables a kernel benchmark holds side by side: those this CPU runs,
// each only if the entry measured is a kernel of its own (a table that
// keeps an earlier table's kernel, e.g. AVX-512's ternary rows, adds no
// line).
#pragma once

#include <vector>

#include "native/api.h"

namespace tamok::bench {

template <class Entry>
std::vector<const native::backend*> tables_with_own(Entry native::backend::*entry) {
    std::vector<const native::backend*> out;
    for (const native::backend* be : native::all()) {
        if (!be->runs()) continue;
        bool seen = false;
        for (const native::backend* o : out) seen = seen || o->*entry == be->*entry;
        if (!seen) out.push_back(be);
    }
    return out;
}

}  // namespace tamok::bench
