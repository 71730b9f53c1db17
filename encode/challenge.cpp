// SPDX-License-Identifier: Apache-2.0 OR MIT
// The challenge poly from the challenge seed.
#include "encode/challenge.h"

#include <cstring>

#include "encode/challenge_internal.h"
#include "tamok/sign.h"

namespace tamok::TAMOK_SET_NS {

// XOF input: seed || counter byte. Counter 0 gives the 88 sign bits, counters
// 1 .. 255 the index blocks, drawn only as the placement needs them.
int poly_sampleInBall(poly* c, const uint8_t* seed) {
    constexpr size_t len = TAMOK_SIGN_CTILDE_LEN;
    uint8_t input[len + 1];
    std::memcpy(input, seed, len);
    input[len] = 0;
    uint8_t signs[ball_detail::kSignBytes];
    pseudoXOF(8 * ball_detail::kSignBytes, input, 8 * (len + 1), signs);
    return ball_detail::place_signs(c, signs, [&](uint8_t* block) {
        ++input[len];
        pseudoXOF(8 * ball_detail::kBlockBytes, input, 8 * (len + 1), block);
    });
}

}  // namespace tamok::TAMOK_SET_NS
