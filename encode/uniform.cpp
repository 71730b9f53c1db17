// SPDX-License-Identifier: Apache-2.0 OR MIT
// Uniform expansion of a seed into a ring: XOF(seed || i || k) read as b-bit fields.
#include "encode/uniform.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "encode/pack.h"
#include "encode/testing.h"
#include "hash/sm3x8.h"
#include "hash/xof_stream.h"
#include "platform/secure_clear.h"
#include "tamok/sign.h"

namespace tamok::TAMOK_SET_NS {

namespace {

constexpr int kMaxTail = 8;
constexpr int kMaxBits = 24;
constexpr uint32_t kQuarter = 256;
constexpr int kLanes = sm3::kLanes;
// Room for eight quarter streams at the widest fields (8 * 768 bytes); a
// whole-poly stream of up to 24 bits (3072 bytes) fits twice.
constexpr size_t kStageBytes = kLanes * size_t{kQuarter} * kMaxBits / 8;

// Streams (i, k) for every poly i and k in 0 .. streams-1: n coefficients of
// width bits from XOF(P || tail || i || k) into out->x[i].coeffs + n * k,
// where prefix has absorbed P. The blocks of P are compressed once, in
// prefix, for all the streams (and for every call that shares it); the
// streams are independent messages of one length, so up to eight of them at
// a time go through the XOF side by side (as many as the stage holds).
// Secret streams are wiped afterwards. With keep, the streams' bytes go
// there instead of the stage, stream after stream (the caller's to wipe).
void expand(const native::backend& be, ring* out, int streams, uint32_t n, int bits, const xof_stream& prefix,
            const uint8_t* tail, int tail_len, bool secret, uint8_t* keep = nullptr) {
    const size_t len = static_cast<size_t>(tail_len);
    const uint32_t ubits = static_cast<uint32_t>(bits);
    const size_t stream_bytes = size_t{n} * ubits / 8;  // n is a multiple of 8
    const int group = static_cast<int>(std::min<size_t>(kLanes, kStageBytes / stream_bytes));
    uint8_t input[kLanes][kMaxTail + 2];
    alignas(32) uint8_t stage[kStageBytes];
    const uint8_t* in[kLanes];
    uint8_t* fields[kLanes];
    for (int g = 0; g < group; ++g) {
        if (len > 0) std::memcpy(input[g], tail, len);
        in[g] = input[g];
        fields[g] = stage + stream_bytes * static_cast<size_t>(g);
    }
    const int total = TAMOK_K * streams;
    for (int s0 = 0; s0 < total; s0 += group) {
        const int count = std::min(group, total - s0);
        for (int g = 0; g < count; ++g) {
            input[g][len] = static_cast<uint8_t>((s0 + g) / streams);
            input[g][len + 1] = static_cast<uint8_t>((s0 + g) % streams);
            if (keep != nullptr) fields[g] = keep + stream_bytes * static_cast<size_t>(s0 + g);
        }
        prefix.squeeze_x8(be, count, in, len + 2, uint64_t{n} * ubits, fields);
        for (int g = 0; g < count; ++g) {
            const int i = (s0 + g) / streams, k = (s0 + g) % streams;
            subpoly_unpack(out->x[i].coeffs + size_t{n} * static_cast<size_t>(k), n, fields[g], ubits);
        }
    }
    if (secret) {
        secure_clear(input);
        secure_clear(stage);
        secure_clear_stack();
    }
}

// The same with P = seed and no tail.
void expand_seed(const native::backend& be, ring* out, int streams, uint32_t n, int bits, const uint8_t* seed,
                 int seed_len, bool secret, uint8_t* keep = nullptr) {
    xof_stream prefix;
    prefix.init();
    prefix.absorb(seed, static_cast<uint64_t>(seed_len));
    expand(be, out, streams, n, bits, prefix, nullptr, 0, secret, keep);
    if (secret) secure_clear(prefix);
}

}  // namespace

namespace uniform_detail {

void ring_uniform_x4(const native::backend& be, ring* out, int bits, const uint8_t* seed, int seed_len, bool secret) {
    expand_seed(be, out, 4, kQuarter, bits, seed, seed_len, secret);
}

void ring_uniform_x4_after(const native::backend& be, ring* out, int bits, const xof_stream& prefix,
                           const uint8_t* tail, int tail_len, bool secret) {
    expand(be, out, 4, kQuarter, bits, prefix, tail, tail_len, secret);
}

void ring_uniform_whole(const native::backend& be, ring* out, int bits, const uint8_t* seed, int seed_len,
                        uint8_t* packed) {
    expand_seed(be, out, 1, TAMOK_N, bits, seed, seed_len, true, packed);
}

}  // namespace uniform_detail

void ring_uniform_public_x4(ring* out, int bits, const uint8_t* seed, int seed_len) {
    uniform_detail::ring_uniform_x4(native::active(), out, bits, seed, seed_len, false);
}

void ring_uniform_secret_x4(ring* out, int bits, const uint8_t* seed, int seed_len) {
    uniform_detail::ring_uniform_x4(native::active(), out, bits, seed, seed_len, true);
}

void ring_uniform_secret_x4_after(ring* out, int bits, const xof_stream& prefix, const uint8_t* tail,
                                  int tail_len) {
    uniform_detail::ring_uniform_x4_after(native::active(), out, bits, prefix, tail, tail_len, true);
}

void ring_uniform_secret(ring* out, int bits, const uint8_t* seed, int seed_len) {
    uniform_detail::ring_uniform_whole(native::active(), out, bits, seed, seed_len);
}

// A poly's stream is its coefficients' fields in order, which is what
// poly_pack writes for them.
void ring_uniform_secret(ring* out, uint8_t* packed, int bits, const uint8_t* seed, int seed_len) {
    uniform_detail::ring_uniform_whole(native::active(), out, bits, seed, seed_len, packed);
}

}  // namespace tamok::TAMOK_SET_NS
