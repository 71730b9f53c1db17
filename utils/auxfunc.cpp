// SPDX-License-Identifier: Apache-2.0 OR MIT
// SM3 over bit strings, the counter-mode XOF, HMAC-SM3 and pseudohash.
#include "utils/auxfunc.h"

#include <algorithm>
#include <cassert>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "utils/report.h"
#include "platform/secure_clear.h"
#include "utils/sm3x8.h"

#ifndef TAMOK_HMAC_KEY_HEX
#error "TAMOK_HMAC_KEY_HEX (the 64-byte HMAC key as 128 hex digits) must be defined by the build"
#endif

namespace tamok {
namespace {

// ---- Big-endian words (the compression itself: native/) ----------------------

[[gnu::always_inline]] inline void store_be32(uint8_t* p, uint32_t w) {
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    std::memcpy(p, &w, 4);
}

// ---- Padding and bit placement -------------------------------------------------

inline uint64_t bytes_for_bits(uint64_t bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

// Writes the n bytes of src as a bit string starting at bit position bitpos of
// buf: the bits of buf before bitpos are kept, those after the written ones in
// the last touched byte are zero. Touches bytes bitpos/8 .. (bitpos + 8n - 1)/8.
void put_bits(uint8_t* buf, uint64_t bitpos, const uint8_t* src, std::size_t n) {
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
uint64_t sm3_pad(uint8_t* buf, uint64_t tail_bits, uint64_t total_bits) {
    const std::size_t q = static_cast<std::size_t>(tail_bits / 8);
    const unsigned d = static_cast<unsigned>(tail_bits % 8);
    buf[q] = static_cast<uint8_t>((buf[q] & ~(0xFFu >> d)) | (0x80u >> d));
    const uint64_t nblocks = tail_bits + 1 + 64 <= 512 ? 1 : 2;
    store_be32(buf + 64 * nblocks - 8, static_cast<uint32_t>(total_bits >> 32));
    store_be32(buf + 64 * nblocks - 4, static_cast<uint32_t>(total_bits));
    return nblocks;
}

// ---- XOF ---------------------------------------------------------------------

using CompressFn = void (*)(uint32_t state[8], const uint8_t* blocks, uint64_t nblocks);

inline uint64_t xof_blocks(uint64_t out_bits) { return (bytes_for_bits(out_bits) + 31) / 32; }

// Output of the counter construction SM3(M || ctr_1) || SM3(M || ctr_2) || ...
// from a prepared state, one counter at a time: h0 is the chaining state
// after the whole 64-byte blocks of M, tail its remaining tail_bits < 512
// bits, in_bits the length of all of M. Each counter value costs one or two
// compressions, independent of the length of M.
void xof_squeeze(CompressFn compress, const uint32_t h0[8], const uint8_t* tail, uint64_t tail_bits,
                 uint64_t in_bits, uint64_t out_bits, uint8_t* out) {
    const uint64_t out_bytes = bytes_for_bits(out_bits);
    if (out_bytes == 0) return;
    uint8_t buf[128] = {};
    if (tail_bits != 0) std::memcpy(buf, tail, static_cast<std::size_t>(bytes_for_bits(tail_bits)));
    const uint64_t total_bits = in_bits + 32;  // SM3 takes the length modulo 2^64
    uint32_t h[8];
    uint8_t digest[32];
    uint32_t ctr = 1;  // 32-bit counter from 1; wraps only beyond 2^32 blocks
    for (uint64_t done = 0; done < out_bytes; done += 32, ++ctr) {
        uint8_t c[4];
        store_be32(c, ctr);
        put_bits(buf, tail_bits, c, 4);
        const uint64_t nblocks = sm3_pad(buf, tail_bits + 32, total_bits);
        std::memcpy(h, h0, sizeof h);
        compress(h, buf, nblocks);
        const uint64_t take = std::min<uint64_t>(32, out_bytes - done);
        if (take == 32) {
            sm3_store_digest(h, out + done);
        } else {
            sm3_store_digest(h, digest);
            std::memcpy(out + done, digest, static_cast<std::size_t>(take));
        }
    }
    if (out_bits % 8 != 0) {
        out[out_bytes - 1] &= static_cast<uint8_t>(0xFFu << (8 - out_bits % 8));
    }
    secure_clear(buf);
    secure_clear(h);
    secure_clear(digest);
}

// The same output for n <= 8 messages of equal length through the lanes:
// every (message, counter) pair is an independent compression from that
// message's h0, so the pairs are taken eight at a time (sixteen where the
// backend has compress_x16), counter by counter across the messages. In that
// order a lane keeps its message from one batch to the next whenever n
// divides the batch (the samplers' eight streams), so it only rewrites the
// counter, and whether it must take a new template is predictable. A backend
// with compress_digests_x32 takes thirty-two pairs a step (L = kWideLanes:
// the lanes' rows sized for it; the other backends keep the frame of
// L = kMaxLanes).
template <std::size_t L>
void squeeze_batches(const native::backend& be, int n, const uint32_t (*h0)[8], const uint8_t* const* tails,
                     uint64_t tail_bits, uint64_t in_bits, uint64_t out_bits, uint8_t* const* out) {
    const uint64_t out_bytes = bytes_for_bits(out_bits);
    if (out_bytes == 0 || n <= 0) return;
    const uint64_t per_msg = xof_blocks(out_bits);
    const auto tail_bytes = static_cast<std::size_t>(bytes_for_bits(tail_bits));
    // Pairs per batch: thirty-two with the 32-lane digest kernel, sixteen
    // where the backend has a 16-lane kernel, else eight.
    constexpr bool wide = L == static_cast<std::size_t>(sm3::kWideLanes);
    const int batch = wide                          ? sm3::kWideLanes
                      : be.compress_x16 != nullptr ? sm3::kMaxLanes
                                                   : sm3::kLanes;
    // Per message the padded final block(s) tail || 0^32 || 1 || 0* || length,
    // so that each counter only writes its 32 bits. All messages have one
    // length, so past the first the templates differ only in their tails:
    // each starts as a copy of the first (fixed-size moves, no memset per
    // message).
    alignas(32) uint8_t tmpl[sm3::kLanes][128];
    uint64_t nblocks = 1;  // the same for every message: one length
    for (int m = 0; m < n; ++m) {
        if (m == 0) {
            std::memset(tmpl[0], 0, sizeof tmpl[0]);
        } else {
            std::memcpy(tmpl[m], tmpl[0], sizeof tmpl[m]);
        }
        if (tail_bytes != 0) std::memcpy(tmpl[m], tails[m], tail_bytes);
        const uint8_t zero[4] = {};
        put_bits(tmpl[m], tail_bits, zero, 4);  // also clears the unused low bits of the tail
        nblocks = sm3_pad(tmpl[m], tail_bits + 32, in_bits + 32);
    }
    // put_bits of a counter at a bit offset rewrites the byte that holds the
    // 1 bit after it; that bit is put back.
    const auto pad_byte = static_cast<std::size_t>((tail_bits + 32) / 8);
    const auto pad_bit = static_cast<uint8_t>(tail_bits % 8 != 0 ? 0x80u >> (tail_bits % 8) : 0);

    // Lane l always compresses buf[l]. It keeps its message (template and
    // starting state) from one batch to the next unless the pair order moves
    // it to another, and then only its counter is rewritten.
    alignas(32) uint8_t buf[L][128];
    uint32_t st[L][8];
    const uint8_t* src[L];
    const uint32_t* from[L];  // the state each lane starts from
    int lane_msg[L];          // the message whose template buf[l] holds
    for (std::size_t l = 0; l < L; ++l) src[l] = buf[l], lane_msg[l] = -1;
    const bool aligned = tail_bits % 8 == 0;  // the counter is four whole bytes
    // Where each lane's digest goes: straight into the output, except for a
    // message's last, short output block, whose digest lands in partial and
    // is cut to what remains.
    uint8_t* to[L];
    alignas(32) uint8_t partial[L][32];
    uint8_t* short_dst[L];
    const uint8_t* short_src[L];
    std::size_t short_len[L];
    const uint64_t whole_blocks = out_bytes / 32;  // counters whose digest is taken whole
    int m = 0;       // message of the next pair
    uint64_t c = 0;  // its counter index (counter value c + 1)
    while (c < per_msg) {
        int lanes = 0;
        int shorts = 0;
        for (; lanes < batch && c < per_msg; ++lanes) {
            uint8_t* blk = buf[lanes];
            if (lane_msg[lanes] != m) {
                // Fixed sizes, so that the copy is a few vector moves.
                if (nblocks == 1) {
                    std::memcpy(blk, tmpl[m], 64);
                } else {
                    std::memcpy(blk, tmpl[m], 128);
                }
                lane_msg[lanes] = m;
                from[lanes] = h0[m];
            }
            const auto ctr_value = static_cast<uint32_t>(c + 1);  // wraps only beyond 2^32 blocks
            if (aligned) {
                store_be32(blk + tail_bytes, ctr_value);
            } else {
                uint8_t ctr[4];
                store_be32(ctr, ctr_value);
                put_bits(blk, tail_bits, ctr, 4);
                blk[pad_byte] = static_cast<uint8_t>(blk[pad_byte] | pad_bit);
            }
            uint8_t* d = out[m] + 32 * c;
            if (c < whole_blocks) {
                to[lanes] = d;
            } else {
                to[lanes] = partial[lanes];
                short_src[shorts] = partial[lanes];
                short_dst[shorts] = d;
                short_len[shorts++] = static_cast<std::size_t>(out_bytes - 32 * c);
            }
            if (++m == n) m = 0, ++c;
        }
        if (wide && lanes > sm3::kMaxLanes) {
            be.compress_digests_x32(from, src, lanes, nblocks, to);
        } else if (be.compress_digests != nullptr && lanes >= be.min_lanes) {
            // The kernel starts from h0 and stores the digests itself.
            be.compress_digests(from, src, lanes, nblocks, to);
        } else {
            for (int l = 0; l < lanes; ++l) std::memcpy(st[l], from[l], sizeof st[l]);
            if (lanes > sm3::kLanes) {
                be.compress_x16(st, src, lanes, nblocks);
            } else if (lanes >= be.min_lanes) {
                be.compress_x8(st, src, lanes, nblocks);
            } else {
                for (int l = 0; l < lanes; ++l) be.compress(st[l], src[l], nblocks);
            }
            for (int l = 0; l < lanes; ++l) sm3_store_digest(st[l], to[l]);
        }
        for (int k = 0; k < shorts; ++k) std::memcpy(short_dst[k], short_src[k], short_len[k]);
    }
    if (out_bits % 8 != 0) {
        for (int k = 0; k < n; ++k) out[k][out_bytes - 1] &= static_cast<uint8_t>(0xFFu << (8 - out_bits % 8));
    }
    // Only the rows that were used hold material: at most a batch.
    const auto used =
        static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(batch), static_cast<uint64_t>(n) * per_msg));
    secure_clear(tmpl, sizeof tmpl[0] * static_cast<std::size_t>(n));
    secure_clear(buf, sizeof buf[0] * used);
    secure_clear(st, sizeof st[0] * used);
    secure_clear(partial, sizeof partial[0] * used);
}

void xof_squeeze_lanes(const native::backend& be, int n, const uint32_t (*h0)[8], const uint8_t* const* tails,
                       uint64_t tail_bits, uint64_t in_bits, uint64_t out_bits, uint8_t* const* out) {
    if (be.compress_digests_x32 != nullptr) {
        squeeze_batches<static_cast<std::size_t>(sm3::kWideLanes)>(be, n, h0, tails, tail_bits, in_bits, out_bits, out);
    } else {
        squeeze_batches<static_cast<std::size_t>(sm3::kMaxLanes)>(be, n, h0, tails, tail_bits, in_bits, out_bits, out);
    }
}

// One message from its prepared state: through the lanes from two output
// blocks on, a single block through the single-lane compression.
void xof_finish(const native::backend& be, const uint32_t h0[8], const uint8_t* tail, uint64_t tail_bits,
                uint64_t in_bits, uint64_t out_bits, uint8_t* out) {
    if (xof_blocks(out_bits) >= 2) {
        uint32_t h[1][8];
        std::memcpy(h[0], h0, sizeof h[0]);
        xof_squeeze_lanes(be, 1, h, &tail, tail_bits, in_bits, out_bits, &out);
        secure_clear(h);
    } else {
        xof_squeeze(be.compress, h0, tail, tail_bits, in_bits, out_bits, out);
    }
}

// Streaming absorption of whole bytes: whole blocks are compressed straight
// from the caller's memory, at most 63 bytes are held back.
struct Sm3Absorber {
    CompressFn compress;
    uint32_t h[8];
    uint8_t buf[64];
    std::size_t used;

    void absorb(const uint8_t* p, uint64_t n) {
        if (n == 0) return;
        if (used != 0) {
            const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(64 - used, n));
            std::memcpy(buf + used, p, take);
            used += take;
            p += take;
            n -= take;
            if (used < 64) return;  // n is 0 here
            compress(h, buf, 1);
            used = 0;
        }
        const uint64_t blocks = n / 64;
        compress(h, p, blocks);
        used = static_cast<std::size_t>(n % 64);
        std::memcpy(buf, p + 64 * blocks, used);
    }
};

// ---- HMAC key ----------------------------------------------------------------

consteval uint8_t hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<uint8_t>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return static_cast<uint8_t>(ch - 'A' + 10);
    throw "HMAC key: not a hexadecimal digit";  // not a constant expression: compile error
}

// The 64-byte key given as 128 hex digits, each byte XORed with pad.
consteval std::array<uint8_t, 64> key_block(std::string_view hex, uint8_t pad) {
    if (hex.size() != 128) throw "HMAC key: expected 128 hex digits";
    std::array<uint8_t, 64> block{};
    for (std::size_t i = 0; i < 64; ++i) {
        block[i] = static_cast<uint8_t>(((hex_digit(hex[2 * i]) << 4) | hex_digit(hex[2 * i + 1])) ^ pad);
    }
    return block;
}
constexpr std::string_view kParserCheck =
    "0f1EaB0000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000ff";
static_assert(key_block(kParserCheck, 0x00)[0] == 0x0f && key_block(kParserCheck, 0x00)[1] == 0x1e &&
              key_block(kParserCheck, 0x00)[2] == 0xab && key_block(kParserCheck, 0x36)[63] == 0xc9);

// Only the two padded forms of the key are kept.
constexpr std::array<uint8_t, 64> kInnerBlock = key_block(TAMOK_HMAC_KEY_HEX, 0x36);
constexpr std::array<uint8_t, 64> kOuterBlock = key_block(TAMOK_HMAC_KEY_HEX, 0x5C);

// SM3 of the concatenation of 32-byte values (2 or 3 of them).
template <std::size_t N>
void sm3_of_digests(const std::array<const uint8_t*, N>& parts, uint8_t out[32]) {
    uint8_t buf[32 * N];
    for (std::size_t i = 0; i < N; ++i) std::memcpy(buf + 32 * i, parts[i], 32);
    sm3_bit(buf, 256 * N, out);
    secure_clear(buf);
}

}  // namespace

// ---- SM3 ---------------------------------------------------------------------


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

void pseudoXOF_concat(uint64_t out_bits, const uint8_t* a, uint64_t a_len, const uint8_t* b,
                      uint64_t b_len, uint8_t* out) {
    sm3::xof_concat(native::active(), out_bits, a, a_len, b, b_len, out);
}

void pseudoXOF_x8(int n, uint64_t out_bits, const uint8_t* const* in, uint64_t in_bits, uint8_t* const* out) {
    sm3::xof_x8(native::active(), n, out_bits, in, in_bits, out);
}

namespace sm3 {

void xof(const native::backend& be, uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out) {
    uint32_t h[8];
    std::memcpy(h, kSm3Iv.data(), sizeof h);
    const uint64_t nblocks = in_bits / 512;
    be.compress(h, in, nblocks);
    xof_finish(be, h, in + 64 * nblocks, in_bits % 512, in_bits, out_bits, out);
    secure_clear(h);
}

void xof_concat(const native::backend& be, uint64_t out_bits, const uint8_t* a, uint64_t a_len, const uint8_t* b,
                uint64_t b_len, uint8_t* out) {
    Sm3Absorber s{};
    s.compress = be.compress;
    std::memcpy(s.h, kSm3Iv.data(), sizeof s.h);
    s.absorb(a, a_len);
    s.absorb(b, b_len);
    xof_finish(be, s.h, s.buf, 8 * static_cast<uint64_t>(s.used), 8 * (a_len + b_len), out_bits, out);
    secure_clear(s);
}

void xof_x8(const native::backend& be, int n, uint64_t out_bits, const uint8_t* const* in, uint64_t in_bits,
            uint8_t* const* out) {
    assert(n <= kLanes && "at most eight messages at once");
    if (n <= 0) return;
    uint32_t h[kLanes][8];
    for (int l = 0; l < n; ++l) std::memcpy(h[l], kSm3Iv.data(), sizeof h[l]);
    xof_x8_after(be, n, h, 0, out_bits, in, in_bits, out);
    secure_clear(h, sizeof h[0] * static_cast<std::size_t>(n));
}

void xof_x8_after(const native::backend& be, int n, const uint32_t (*h0)[8], uint64_t prefix_bytes, uint64_t out_bits,
                  const uint8_t* const* in, uint64_t in_bits, uint8_t* const* out) {
    assert(n <= kLanes && "at most eight messages at once");
    assert(prefix_bytes % 64 == 0 && "the prefix is whole blocks");
    if (n <= 0) return;
    uint32_t h[kLanes][8];
    const uint8_t* tails[kLanes];
    const uint64_t whole = in_bits / 512;
    for (int l = 0; l < n; ++l) {
        std::memcpy(h[l], h0[l], sizeof h[l]);
        tails[l] = in[l] + 64 * whole;
    }
    if (whole != 0 && n >= be.min_lanes) {
        be.compress_x8(h, in, n, whole);
    } else {
        for (int l = 0; l < n; ++l) be.compress(h[l], in[l], whole);
    }
    xof_squeeze_lanes(be, n, h, tails, in_bits % 512, 8 * prefix_bytes + in_bits, out_bits, out);
    secure_clear(h, sizeof h[0] * static_cast<std::size_t>(n));
}

void xof_reference(uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out) {
    uint32_t h[8];
    std::memcpy(h, kSm3Iv.data(), sizeof h);
    const uint64_t nblocks = in_bits / 512;
    native::portable().compress(h, in, nblocks);
    xof_squeeze(native::portable().compress, h, in + 64 * nblocks, in_bits % 512, in_bits, out_bits, out);
    secure_clear(h);
}

}  // namespace sm3

int hmac(const uint8_t* msg, uint64_t bits, uint8_t out[32]) {
    const uint64_t msg_bytes = bytes_for_bits(bits);
    const bool size_ok = bits <= UINT64_MAX - 512 && msg_bytes <= SIZE_MAX - 64;
    const std::size_t buf_bytes = size_ok ? static_cast<std::size_t>(msg_bytes) + 64 : 0;
    uint8_t* buf = TAMOK_ALLOC(size_ok, buf_bytes);
    if (buf == nullptr) return -2;
    std::memcpy(buf, kInnerBlock.data(), 64);
    if (msg_bytes != 0) std::memcpy(buf + 64, msg, static_cast<std::size_t>(msg_bytes));
    uint8_t outer[96];
    std::memcpy(outer, kOuterBlock.data(), 64);
    sm3_bit(buf, bits + 512, outer + 64);
    sm3_bit(outer, 768, out);
    secure_clear(buf, buf_bytes);
    std::free(buf);
    secure_clear(outer);
    return 0;
}

}  // namespace tamok

using tamok::bytes_for_bits;

extern "C" int pseudoXOF(uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out) {
    tamok::sm3::xof(tamok::native::active(), out_bits, in, in_bits, out);
    return 0;
}

extern "C" int sm3hash(int digest_bits, const uint8_t* in, uint64_t in_bits, uint8_t* digest) {
    if (digest_bits != 256) {
        tamok::detail::report_digest_length();
        return -4;
    }
    tamok::sm3_bit(in, in_bits, digest);
    return 0;
}

extern "C" int pseudohash(int digest_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out) {
    using tamok::hmac;
    using tamok::sm3_of_digests;
    if (digest_bits != 512 && digest_bits != 768 && digest_bits != 1024) {
        tamok::detail::report_digest_length();
        return -4;
    }
    const auto n = static_cast<uint8_t>(digest_bits / 256);
    const uint8_t tag[2] = {n, 0x00};
    const uint64_t msg_bytes = bytes_for_bits(in_bits);
    const bool size_ok = in_bits <= UINT64_MAX - 16 && msg_bytes <= SIZE_MAX - 2;
    const std::size_t buf_bytes = size_ok ? static_cast<std::size_t>(msg_bytes) + 2 : 0;

    // tag || M, for H1.
    uint8_t* tagged = TAMOK_ALLOC(size_ok, buf_bytes);
    if (tagged == nullptr) return -2;
    std::memcpy(tagged, tag, 2);
    if (msg_bytes != 0) std::memcpy(tagged + 2, in, static_cast<std::size_t>(msg_bytes));
    // M || tag at bit level, for D1.
    uint8_t* suffixed = TAMOK_ALLOC(true, buf_bytes);
    if (suffixed == nullptr) {
        tamok::secure_clear(tagged, buf_bytes);
        std::free(tagged);
        return -2;
    }
    if (msg_bytes != 0) std::memcpy(suffixed, in, static_cast<std::size_t>(msg_bytes));
    tamok::put_bits(suffixed, in_bits, tag, 2);

    uint8_t hh[4][32];  // H1..H4
    uint8_t dd[4][32];  // D1..D4
    int rc = 0;
    auto failed = [&rc](int r, int line) {
        if (r == 0) return false;
        tamok::detail::report_hmac_failure(__FILE__, line);
        rc = -3;
        return true;
    };
    do {
        if (failed(hmac(tagged, in_bits + 16, hh[0]), __LINE__)) break;
        tamok::sm3_bit(suffixed, in_bits + 16, dd[0]);
        if (n == 2) {
            sm3_of_digests<2>({hh[0], dd[0]}, dd[1]);
            break;
        }
        if (failed(hmac(dd[0], 256, hh[1]), __LINE__)) break;
        sm3_of_digests<2>({hh[0], dd[0]}, dd[1]);
        if (n == 3) {
            sm3_of_digests<2>({dd[1], hh[1]}, dd[2]);
            break;
        }
        if (failed(hmac(dd[1], 256, hh[2]), __LINE__)) break;
        sm3_of_digests<2>({dd[1], hh[1]}, dd[2]);
        if (failed(hmac(dd[2], 256, hh[3]), __LINE__)) break;
        sm3_of_digests<3>({hh[2], dd[2], hh[3]}, dd[3]);
    } while (false);

    if (rc == 0) std::memcpy(out, dd, 32u * n);
    tamok::secure_clear(tagged, buf_bytes);
    tamok::secure_clear(suffixed, buf_bytes);
    std::free(tagged);
    std::free(suffixed);
    tamok::secure_clear(hh);
    tamok::secure_clear(dd);
    return rc;
}
