// SPDX-License-Identifier: Apache-2.0 OR MIT
// Where the vector kernels of round_split_pack (avx2/keygen.cpp: groups of
// sixteen coefficients, avx512/keygen.cpp: thirty-two) put their three
// outputs: group g of an output of width w takes bytes G w / 8 * g on, and
// its 16-byte stores reach `reach` bytes past its start. The groups whose
// stores would pass the end of an output go to staging rows first, whose
// bytes are copied out afterwards. Widths and counts are public.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "native/types.h"
#include "native/x86_64/avx2/kernels.h"
#include "platform/secure_clear.h"

namespace tamok::x86_64 {

template <uint32_t G>
struct split_layout {
    static constexpr uint32_t kGroups = TAMOK_N / G;
    // A group's stores reach (G / 8 - 1) w + 16 bytes past its start.
    static constexpr uint32_t within(uint32_t width) {
        return (128 * width - ((G / 8 - 1) * width + 16)) / (G / 8 * width) + 1;
    }

    uint8_t* out[3];
    uint32_t w[3];  // e, t0, t1: log_q - log_p, d, log_p - d
    uint32_t safe;  // groups 0 .. safe - 1 go straight to the outputs

    split_layout(uint8_t* e, uint8_t* t0, uint8_t* t1, int32_t log_q, int32_t log_p, int32_t d)
        : out{e, t0, t1},
          w{static_cast<uint32_t>(log_q - log_p), static_cast<uint32_t>(d), static_cast<uint32_t>(log_p - d)},
          safe(taken() ? std::min({within(w[0]), within(w[1]), within(w[2])}) : 0) {}
    // Whether the kernels take the widths (else safe is 0 and nothing is meaningful).
    bool taken() const { return avx2::splits_widths(w[0], w[1], w[2]); }
    uint8_t* at(int k, uint32_t g) const { return out[k] + G / 8 * w[k] * g; }

    // The staging rows: the groups from safe on, each row as its output.
    struct stage {
        alignas(64) uint8_t rows[3][128];
    };
    uint8_t* staged(stage& st, int k, uint32_t g) const { return st.rows[k] + G / 8 * w[k] * (g - safe); }
    // Copies the staged groups out and wipes the rows (secret fields).
    void finish(stage& st) const {
        for (int k = 0; k < 3; ++k) std::memcpy(at(k, safe), st.rows[k], G / 8 * w[k] * (kGroups - safe));
        secure_clear(st);
    }
};

// The staged groups of the narrowest width fit their rows.
static_assert(split_layout<16>::kGroups - split_layout<16>::within(avx2::kMinSplitWidth) <= 4);
static_assert(split_layout<32>::kGroups - split_layout<32>::within(avx2::kMinSplitWidth) <= 2);

}  // namespace tamok::x86_64
