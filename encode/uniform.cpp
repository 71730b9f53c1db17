// Uniform expansion of a seed into a ring: XOF(seed || i || k) read as b-bit fields.
#include "encode/uniform.h"

#include <cstddef>
#include <cstring>

#include "encode/pack.h"
#include "tamok/sign.h"
#include "utils/secure_clear.h"

namespace tamok::TAMOK_SET_NS {

namespace {

constexpr int kMaxSeed = 129;
constexpr int kMaxBits = 24;
constexpr size_t kQuarter = 256;
constexpr size_t kQuarterBytes = kQuarter * kMaxBits / 8;    // 768
constexpr size_t kPolyBytes = TAMOK_N * kMaxBits / 8;         // 3072

// Stream (i, k) of the seed: n coefficients of width bits from
// XOF(seed || i || k) into out[0 .. n). The input and the staging buffer are
// this stream's own, so the streams of one poly do not depend on each other
// and may be computed side by side. Secret streams are wiped afterwards.
template <size_t StageBytes>
void expand_stream(int32_t* out, uint32_t n, int bits, const uint8_t* seed, int seed_len, int i, int k,
                   bool secret) {
    uint8_t input[kMaxSeed + 2];
    uint8_t stage[StageBytes];
    const size_t len = static_cast<size_t>(seed_len);
    if (len > 0) std::memcpy(input, seed, len);
    input[len] = static_cast<uint8_t>(i);
    input[len + 1] = static_cast<uint8_t>(k);
    const uint32_t ubits = static_cast<uint32_t>(bits);
    pseudoXOF(static_cast<uint64_t>(n) * ubits, input, (len + 2) * 8u, stage);
    subpoly_unpack(out, n, stage, ubits);
    if (secret) {
        secure_clear(input, sizeof input);
        secure_clear(stage, sizeof stage);
    }
}

void expand_x4(ring* out, int bits, const uint8_t* seed, int seed_len, bool secret) {
    for (int i = 0; i < TAMOK_K; ++i) {
        for (int k = 0; k < 4; ++k) {
            expand_stream<kQuarterBytes>(out->x[i].coeffs + kQuarter * static_cast<size_t>(k), kQuarter, bits,
                                         seed, seed_len, i, k, secret);
        }
    }
}

}  // namespace

void ring_uniform_public_x4(ring* out, int bits, const uint8_t* seed, int seed_len) {
    expand_x4(out, bits, seed, seed_len, false);
}

void ring_uniform_secret_x4(ring* out, int bits, const uint8_t* seed, int seed_len) {
    expand_x4(out, bits, seed, seed_len, true);
}

void ring_uniform_secret(ring* out, int bits, const uint8_t* seed, int seed_len) {
    for (int i = 0; i < TAMOK_K; ++i) {
        expand_stream<kPolyBytes>(out->x[i].coeffs, TAMOK_N, bits, seed, seed_len, i, 0, true);
    }
}

}  // namespace tamok::TAMOK_SET_NS
