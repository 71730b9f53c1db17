// SPDX-License-Identifier: Apache-2.0 OR MIT
// The polynomial type shared by every parameter set.
#pragma once

#include <cstdint>

namespace tamok {

inline constexpr int TAMOK_N = 1024;

// One element of Z[x]/(x^1024 + 1), or its transform modulo one NTT prime.
// Aligned so that vector loads of whole rows never split a cache line.
struct alignas(64) poly {
    int32_t coeffs[TAMOK_N];
};

}  // namespace tamok
