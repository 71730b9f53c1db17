// SPDX-License-Identifier: Apache-2.0 OR MIT
// Internals of the fixed-width packing, visible to the tests and benchmarks:
// the generic accumulator loops (the reference for every dedicated width) and
// the list of widths that have a dedicated straight-line path.
#pragma once

#include <cstdint>

#include "arith/poly.h"

// X-macro of the widths with a dedicated path; the dispatch switches and the
// list below are both generated from it, so they cannot drift apart.
#define TAMOK_PACK_DEDICATED_WIDTHS(X) \
    X(2) X(3) X(5) X(6) X(8) X(9) X(10) X(11) X(13) X(14) X(19) X(20) X(22) X(24)

namespace tamok::pack_detail {

#define TAMOK_PACK_LIST_ENTRY(w) w,
inline constexpr uint32_t kDedicatedWidths[] = {TAMOK_PACK_DEDICATED_WIDTHS(TAMOK_PACK_LIST_ENTRY)};
#undef TAMOK_PACK_LIST_ENTRY

constexpr bool is_dedicated(uint32_t w) {
    for (uint32_t d : kDedicatedWidths) {
        if (d == w) return true;
    }
    return false;
}

// The generic loops, for any width 1..31 (n a multiple of 8).
void pack_generic(uint8_t* out, const int32_t* a, uint32_t n, uint32_t w);
void unpack_generic(int32_t* out, uint32_t n, const uint8_t* in, uint32_t w);

}  // namespace tamok::pack_detail
