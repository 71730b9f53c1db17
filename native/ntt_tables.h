// SPDX-License-Identifier: Apache-2.0 OR MIT
// Compile-time generation of the root tables, shared by the exported tables
// (ntt_tables.cpp) and the lane-ordered copies of the vector transforms.
#pragma once

#include <array>
#include <cstdint>

#include "native/modarith.h"
#include "native/types.h"

namespace tamok::ntt_tables {

using table = std::array<int32_t, TAMOK_N>;

// w = g^((p - 1) / 2048) mod p.
constexpr uint64_t root_2048(int32_t p, int32_t g) {
    const auto up = static_cast<uint64_t>(p);
    return modarith::powmod(static_cast<uint64_t>(g), (up - 1) / 2048, up);
}

// zetas[k] = R w^brv10(k) mod p in [0, p).
constexpr table make_zetas(int32_t p, int32_t g) {
    const auto up = static_cast<uint64_t>(p);
    const uint64_t w = root_2048(p, g);
    const auto r = static_cast<uint64_t>(modarith::r_mod(p));
    table z{};
    for (unsigned i = 0; i < TAMOK_N; ++i) {
        const uint64_t e = modarith::bit_reverse(i, 10);
        z[i] = static_cast<int32_t>(modarith::mulmod(r, modarith::powmod(w, e, up), up));
    }
    return z;
}

}  // namespace tamok::ntt_tables
