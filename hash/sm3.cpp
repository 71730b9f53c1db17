// SPDX-License-Identifier: Apache-2.0 OR MIT
// SM3: the digest of a bit string and the exported sm3hash, over the
// compression entry of the native table.
#include "hash/sm3.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "hash/sm3_bits.h"
#include "native/api.h"
#include "platform/report.h"
#include "platform/secure_clear.h"

namespace tamok {

// The single-lane compression of the backend: the rorx build on CPUs with
// BMI2 whatever TAMOK_SIGN_PORTABLE says (it is the portable source), the
// baseline build elsewhere. Through the table, so that every compression of
// the library is one of its entries.
void sm3_bit_compress(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks) {
    native::active().compress(state, blocks, nblocks);
}

void sm3_store_digest(const uint32_t state[8], uint8_t digest[32]) {
    for (int i = 0; i < 8; ++i) store_be32(digest + 4 * i, state[i]);
}

void sm3_bit(const uint8_t* msg, uint64_t bits, uint8_t digest[32]) {
    uint32_t h[8];
    std::memcpy(h, kSm3Iv.data(), sizeof h);
    const uint64_t nblocks = bits / 512;
    sm3_bit_compress(h, msg, nblocks);
    const uint64_t r = bits % 512;
    uint8_t local[128] = {};
    if (r != 0) std::memcpy(local, msg + 64 * nblocks, static_cast<std::size_t>(bytes_for_bits(r)));
    sm3_bit_compress(h, local, sm3_pad(local, r, bits));
    sm3_store_digest(h, digest);
    secure_clear(local);
    secure_clear(h);
}
}  // namespace tamok

extern "C" int sm3hash(int digest_bits, const uint8_t* in, uint64_t in_bits, uint8_t* digest) {
    if (digest_bits != 256) {
        tamok::detail::report_digest_length();
        return -4;
    }
    tamok::sm3_bit(in, in_bits, digest);
    return 0;
}
