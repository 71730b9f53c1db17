// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "utils/xof_stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/secure_clear.h"
#include "utils/auxfunc.h"
#include "utils/sm3x8.h"

namespace tamok {

void xof_stream::init() {
    std::memcpy(h, kSm3Iv.data(), sizeof h);
    std::memset(buf, 0, sizeof buf);
    total = 0;
}

void xof_stream::absorb(const uint8_t* p, uint64_t n) {
    if (n == 0) return;
    const auto compress = native::active().compress;
    auto used = static_cast<std::size_t>(total % 64);
    total += n;
    if (used != 0) {
        const auto take = static_cast<std::size_t>(std::min<uint64_t>(64 - used, n));
        std::memcpy(buf + used, p, take);
        p += take;
        n -= take;
        if (used + take < 64) return;  // n is 0 here
        compress(h, buf, 1);
    }
    const uint64_t blocks = n / 64;
    if (blocks != 0) compress(h, p, blocks);
    used = static_cast<std::size_t>(n % 64);
    if (used != 0) std::memcpy(buf, p + 64 * blocks, used);
}

void xof_stream::squeeze(uint64_t out_bits, uint8_t* out) const { squeeze_with(nullptr, 0, out_bits, out); }

void xof_stream::squeeze_with(const uint8_t* rest, uint64_t rest_bytes, uint64_t out_bits, uint8_t* out) const {
    squeeze_x8(native::active(), 1, &rest, rest_bytes, out_bits, &out);
}

void xof_stream::squeeze_x8(const native::backend& be, int n, const uint8_t* const* rest, uint64_t rest_bytes,
                            uint64_t out_bits, uint8_t* const* out) const {
    constexpr int L = sm3::kLanes;
    assert(n >= 1 && n <= L && "one to eight messages at once");
    const auto used = static_cast<std::size_t>(total % 64);
    uint32_t st[L][8];
    for (int l = 0; l < n; ++l) std::memcpy(st[l], h, sizeof st[l]);
    if (used == 0) {
        // The absorbed bytes are whole blocks: every rest is read in place.
        sm3::xof_x8_after(be, n, st, total, out_bits, rest, 8 * rest_bytes, out);
        secure_clear(st, sizeof st[0] * static_cast<std::size_t>(n));
        return;
    }
    // The partial block of the stream goes in front of each rest: as the
    // whole tail when both fit one block, otherwise as the completed first
    // block, compressed per message, after which the rests are read in place.
    alignas(32) uint8_t first[L][64];
    const uint8_t* in[L];
    const auto take = static_cast<std::size_t>(std::min<uint64_t>(64 - used, rest_bytes));
    for (int l = 0; l < n; ++l) {
        std::memcpy(first[l], buf, used);
        if (take != 0) std::memcpy(first[l] + used, rest[l], take);
        in[l] = first[l];
    }
    if (used + take < 64) {
        sm3::xof_x8_after(be, n, st, total - used, out_bits, in, 8 * uint64_t{used + take}, out);
    } else {
        if (n >= be.min_lanes) {
            be.compress_x8(st, in, n, 1);
        } else {
            for (int l = 0; l < n; ++l) be.compress(st[l], in[l], 1);
        }
        for (int l = 0; l < n; ++l) in[l] = rest[l] + take;
        sm3::xof_x8_after(be, n, st, total - used + 64, out_bits, in, 8 * (rest_bytes - take), out);
    }
    secure_clear(first, sizeof first[0] * static_cast<std::size_t>(n));
    secure_clear(st, sizeof st[0] * static_cast<std::size_t>(n));
}

}  // namespace tamok
