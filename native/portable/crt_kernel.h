// SPDX-License-Identifier: Apache-2.0 OR MIT
// The inline CRT kernel shared by crt, poly_crt and the ring products.
#pragma once

#include <cstdint>

#include "native/types.h"

namespace tamok::crt_kernels {

// Domain: res1 in (-p1, p1), res2 in (-p2, p2).  Range: [-H + 1, H + 1].
// q approximates res1 e1 / P + res2 e2 / P from below by at most 2 (each
// product |res m| < 2^62 is exact). v = res1 e1 + res2 e2 - q P is formed
// modulo 2^64 (unsigned, the single products overflow); its true value lies
// in (-P/4, 9P/4), far inside int64, so the wrapped value is exact. One
// conditional step by P brings it to (-P, P), the final one to [-H + 1, H + 1].
inline int64_t crt(int32_t res1, int32_t res2) {
    const int64_t q = ((int64_t{res1} * TAMOK_CRT_M1) >> 32) + ((int64_t{res2} * TAMOK_CRT_M2) >> 32);
    const uint64_t w = static_cast<uint64_t>(int64_t{res1}) * static_cast<uint64_t>(TAMOK_CRT_E1) +
                       static_cast<uint64_t>(int64_t{res2}) * static_cast<uint64_t>(TAMOK_CRT_E2) -
                       static_cast<uint64_t>(q) * static_cast<uint64_t>(p1p2);
    int64_t v = static_cast<int64_t>(w);
    // v >= 0: v - P; v < 0: v + P.
    v += (int64_t{2} * p1p2 & -static_cast<int64_t>(v < 0)) - p1p2;
    const int64_t up = -static_cast<int64_t>(v < -TAMOK_CRT_H + 1);
    const int64_t down = -static_cast<int64_t>(v > TAMOK_CRT_H);
    return v + (p1p2 & up) - (p1p2 & down);
}

// Domain as crt.  Range: [-2^23, 2^23 - 1], the centred residue mod 2^24 of
// crt(res1, res2), taken on its low 32 bits (unsigned, wrapping).
inline int32_t crt_centred24(int32_t res1, int32_t res2) {
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(crt(res1, res2)));
    return static_cast<int32_t>(((low + (1u << 23)) & 0xFFFFFFu)) - (1 << 23);
}

}  // namespace tamok::crt_kernels
