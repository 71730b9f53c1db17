// SPDX-License-Identifier: Apache-2.0 OR MIT
// The challenge poly from the challenge seed.
#include "encode/challenge.h"

#include <cstring>

#include "encode/challenge_internal.h"
#include "tamok/sign.h"
#include "utils/sm3x8.h"
#include "utils/xof_stream.h"

namespace tamok::TAMOK_SET_NS {

// XOF input: seed || counter byte. Counter 0 gives the 88 sign bits, counters
// 1 .. 255 the index blocks, drawn only as the placement needs them. The seed
// is absorbed once and every counter's message is finished from that state.
// Where the lanes pay, counters 0 and 1 (almost every challenge needs just
// the first index block) run side by side, the sign block taken from the
// first bytes of an output as long as an index block: the XOF's first bytes
// do not depend on how many follow.
int poly_sampleInBall(poly* c, const uint8_t* seed) {
    using ball_detail::kBlockBytes;
    using ball_detail::kSignBytes;
    static_assert(kSignBytes <= kBlockBytes);
    constexpr int kLanesPerMessage = (kBlockBytes + 31) / 32;
    xof_stream prefix;
    prefix.init();
    prefix.absorb(seed, TAMOK_SIGN_CTILDE_LEN);
    const native::backend& be = native::active();

    uint8_t counters[2] = {0, 1};
    uint8_t signs[kBlockBytes];
    uint8_t first[kBlockBytes];
    const bool paired = be.min_lanes <= 2 * kLanesPerMessage;
    if (paired) {
        const uint8_t* rest[2] = {&counters[0], &counters[1]};
        uint8_t* out[2] = {signs, first};
        prefix.squeeze_x8(be, 2, rest, 1, 8 * kBlockBytes, out);
    } else {
        prefix.squeeze_with(&counters[0], 1, 8 * kSignBytes, signs);
    }
    uint8_t counter = 0;
    return ball_detail::place_signs(c, signs, [&](uint8_t* block) {
        ++counter;
        if (paired && counter == 1) {
            std::memcpy(block, first, kBlockBytes);
        } else {
            prefix.squeeze_with(&counter, 1, 8 * kBlockBytes, block);
        }
    });
}

}  // namespace tamok::TAMOK_SET_NS
