// SPDX-License-Identifier: Apache-2.0 OR MIT
// Byte order, bit placement and SM3 padding, shared by the SM3, XOF and
// HMAC sources of hash/ (not used outside it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamok {

[[gnu::always_inline]] inline uint32_t load_be32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    return w;
}

[[gnu::always_inline]] inline void store_be32(uint8_t* p, uint32_t w) {
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    std::memcpy(p, &w, 4);
}

inline uint64_t bytes_for_bits(uint64_t bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

// Writes the n bytes of src as a bit string starting at bit position bitpos of
// buf: the bits of buf before bitpos are kept, those after the written ones in
// the last touched byte are zero. Touches bytes bitpos/8 .. (bitpos + 8n - 1)/8.
inline void put_bits(uint8_t* buf, uint64_t bitpos, const uint8_t* src, std::size_t n) {
    const std::size_t p = static_cast<std::size_t>(bitpos / 8);
    const unsigned d = static_cast<unsigned>(bitpos % 8);
    if (d == 0) {
        std::memcpy(buf + p, src, n);
        return;
    }
    // d in 1..7: byte p keeps its top d bits, each source byte splits across two.
    const auto keep = static_cast<uint8_t>(0xFFu << (8 - d));
    buf[p] = static_cast<uint8_t>((buf[p] & keep) | (src[0] >> d));
    for (std::size_t k = 1; k < n; ++k) {
        buf[p + k] = static_cast<uint8_t>((src[k - 1] << (8 - d)) | (src[k] >> d));
    }
    buf[p + n] = static_cast<uint8_t>(src[n - 1] << (8 - d));
}

// Completes the SM3 padding of a tail held in buf (128 bytes): the first
// tail_bits bits are message, tail_bits < 959 so that the 1 bit and the 64-bit
// length fit in two blocks. Bytes after the tail's last byte must be zero.
// Keeps the message bits of a partial last byte, clears its other bits, sets
// the 1 bit right after the last message bit and writes total_bits (the whole
// message length) big-endian at the end of the last block. Returns the number
// of blocks (1 or 2) to compress.
inline uint64_t sm3_pad(uint8_t* buf, uint64_t tail_bits, uint64_t total_bits) {
    const std::size_t q = static_cast<std::size_t>(tail_bits / 8);
    const unsigned d = static_cast<unsigned>(tail_bits % 8);
    buf[q] = static_cast<uint8_t>((buf[q] & ~(0xFFu >> d)) | (0x80u >> d));
    const uint64_t nblocks = tail_bits + 1 + 64 <= 512 ? 1 : 2;
    store_be32(buf + 64 * nblocks - 8, static_cast<uint32_t>(total_bits >> 32));
    store_be32(buf + 64 * nblocks - 4, static_cast<uint32_t>(total_bits));
    return nblocks;
}

}  // namespace tamok
