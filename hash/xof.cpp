// SPDX-License-Identifier: Apache-2.0 OR MIT
// The counter-mode XOF SM3(M || ctr_1) || SM3(M || ctr_2) || ...: one message
// at a time or several through the lanes of the SM3 backend, and the
// exported pseudoXOF.
#include "hash/xof.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "hash/sm3_bits.h"
#include "hash/sm3x8.h"
#include "hash/testing.h"
#include "platform/secure_clear.h"

namespace tamok {
namespace {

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

    // Lane l always compresses the row src[l] of buf. It keeps its message
    // (template and starting state) from one batch to the next unless the
    // pair order moves it to another, and then only its counter is
    // rewritten. The rows are as long as the templates (64 nblocks bytes),
    // so the rows in use are one contiguous range to wipe.
    const auto row = static_cast<std::size_t>(64 * nblocks);
    alignas(32) uint8_t buf[L * 128];
    uint32_t st[L][8];
    const uint8_t* src[L];
    const uint32_t* from[L];  // the state each lane starts from
    int lane_msg[L];          // the message whose template row l holds
    for (std::size_t l = 0; l < L; ++l) src[l] = buf + l * row, lane_msg[l] = -1;
    int st_rows = 0;       // rows of st written (the path without a digest kernel)
    int partial_rows = 0;  // rows of partial written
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
            uint8_t* blk = buf + static_cast<std::size_t>(lanes) * row;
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
                partial_rows = std::max(partial_rows, lanes + 1);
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
            st_rows = std::max(st_rows, lanes);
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
    // Only the rows that were written hold material: of buf at most a batch.
    const auto used =
        static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(batch), static_cast<uint64_t>(n) * per_msg));
    secure_clear(tmpl, sizeof tmpl[0] * static_cast<std::size_t>(n));
    secure_clear(buf, row * used);
    secure_clear(st, sizeof st[0] * static_cast<std::size_t>(st_rows));
    secure_clear(partial, sizeof partial[0] * static_cast<std::size_t>(partial_rows));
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

}  // namespace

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

}  // namespace tamok

extern "C" int pseudoXOF(uint64_t out_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out) {
    tamok::sm3::xof(tamok::native::active(), out_bits, in, in_bits, out);
    return 0;
}
