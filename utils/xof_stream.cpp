// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "utils/xof_stream.h"

#include <algorithm>
#include <cstring>

#include "utils/auxfunc.h"
#include "platform/secure_clear.h"

namespace tamok {

namespace {
void put_be32(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}
}  // namespace

void xof_stream::init() {
    std::memcpy(h, kSm3Iv.data(), sizeof h);
    std::memset(buf, 0, sizeof buf);
    total = 0;
}

void xof_stream::absorb(const uint8_t* p, uint64_t n) {
    if (n == 0) return;
    auto used = static_cast<std::size_t>(total % 64);
    total += n;
    if (used != 0) {
        const auto take = static_cast<std::size_t>(std::min<uint64_t>(64 - used, n));
        std::memcpy(buf + used, p, take);
        p += take;
        n -= take;
        if (used + take < 64) return;  // n is 0 here
        sm3_bit_compress(h, buf, 1);
    }
    const uint64_t blocks = n / 64;
    sm3_bit_compress(h, p, blocks);
    used = static_cast<std::size_t>(n % 64);
    if (used != 0) std::memcpy(buf, p + 64 * blocks, used);
}

void xof_stream::squeeze(uint64_t out_bits, uint8_t* out) const {
    const auto used = static_cast<std::size_t>(total % 64);
    // Block(s) of tail || counter || 1 || 0* || bit length of input || counter.
    const uint64_t length_bits = 8 * total + 32;  // modulo 2^64, as SM3 takes it
    const uint64_t nblocks = used + 4 + 1 + 8 <= 64 ? 1 : 2;
    uint8_t last[128];
    uint32_t state[8];
    uint8_t digest[32];
    const uint64_t out_bytes = out_bits / 8;
    uint32_t ctr = 1;
    for (uint64_t done = 0; done < out_bytes; done += 32, ++ctr) {
        std::memset(last, 0, sizeof last);
        std::memcpy(last, buf, used);
        put_be32(last + used, ctr);
        last[used + 4] = 0x80;
        uint8_t* len = last + 64 * nblocks - 8;
        put_be32(len, static_cast<uint32_t>(length_bits >> 32));
        put_be32(len + 4, static_cast<uint32_t>(length_bits));
        std::memcpy(state, h, sizeof state);
        sm3_bit_compress(state, last, nblocks);
        sm3_store_digest(state, digest);
        std::memcpy(out + done, digest, static_cast<std::size_t>(std::min<uint64_t>(32, out_bytes - done)));
    }
    secure_clear(last);
    secure_clear(state);
    secure_clear(digest);
}

}  // namespace tamok
