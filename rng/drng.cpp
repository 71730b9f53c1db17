// SPDX-License-Identifier: Apache-2.0 OR MIT
// Hash_DRBG with SM3: instantiation from caller-supplied seed material and
// generation. No reseeding, no additional input. The global state
// drng_algorithm is only read or written under the lock of rng/global_drng.h.
#include "rng/drng.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "hash/xof.h"
#include "rng/global_drng.h"
#define TAMOK_REPORT_PATH "utils/drng.cpp"  // the path its messages name, wherever the file lives
#include "platform/report.h"
#include "platform/secure_clear.h"

drng_state drng_algorithm = {};

namespace tamok {
namespace {

constexpr std::size_t kSeed = kDrngSeedBytes;

// x = x + 1 modulo 2^440 (55 bytes, big-endian). No early exit: the running
// time does not depend on the (secret) value.
void increment(uint8_t x[kSeed]) {
    unsigned carry = 1;
    for (std::size_t i = kSeed; i-- > 0;) {
        const unsigned s = x[i] + carry;
        x[i] = static_cast<uint8_t>(s);
        carry = s >> 8;
    }
}

// v = v + h + c + r modulo 2^440, h a 256-bit value in the low 32 bytes.
// Per byte the sum is at most 3 * 255 + 3 < 2^10, so the carry stays <= 3.
void add_update(uint8_t v[kSeed], const uint8_t h[32], const uint8_t c[kSeed], const uint8_t r[kSeed]) {
    unsigned carry = 0;
    for (std::size_t i = kSeed; i-- > 0;) {
        const unsigned hi = i >= kSeed - 32 ? h[i - (kSeed - 32)] : 0u;
        const unsigned s = v[i] + hi + c[i] + r[i] + carry;
        v[i] = static_cast<uint8_t>(s);
        carry = s >> 8;
    }
}

}  // namespace

int SM3_df(uint8_t* buf, uint64_t len) {
    // The hashed string is counter byte || 440 as 32-bit big-endian || input,
    // len + 5 bytes; its length in bits must fit 64 bits.
    constexpr uint8_t kHeader[5] = {0x01, 0x00, 0x00, 0x01, 0xB8};
    const bool size_ok = len <= UINT64_MAX / 8 - 5 && len <= SIZE_MAX - 5;
    const std::size_t n = size_ok ? static_cast<std::size_t>(len) + 5 : 0;
    uint8_t h1[32];
    uint8_t h2[32];

    uint8_t* s = TAMOK_ALLOC(size_ok, n);
    if (s == nullptr) return -2;
    std::memcpy(s, kHeader, 5);
    if (len != 0) std::memcpy(s + 5, buf, static_cast<std::size_t>(len));
    sm3_bit(s, 8 * static_cast<uint64_t>(n), h1);
    secure_clear(s, n);
    std::free(s);

    s = TAMOK_ALLOC(true, n);
    if (s == nullptr) {
        secure_clear(h1);
        return -2;
    }
    std::memcpy(s, kHeader, 5);
    s[0] = 0x02;
    if (len != 0) std::memcpy(s + 5, buf, static_cast<std::size_t>(len));
    sm3_bit(s, 8 * static_cast<uint64_t>(n), h2);
    secure_clear(s, n);
    std::free(s);

    std::memcpy(buf, h1, 32);
    std::memcpy(buf + 32, h2, kSeed - 32);
    secure_clear(h1);
    secure_clear(h2);
    return 0;
}

namespace {

// Instantiates the zero state *st from len bytes of seed material; on
// failure *st stays zero.
int instantiate(drng_state* st, const uint8_t* seed, uint64_t len) {
    // Seed material longer than SM3_df can take is refused before allocating.
    const bool size_ok = len <= UINT64_MAX / 8 - 5 && len <= SIZE_MAX;
    const std::size_t n = size_ok ? std::max<std::size_t>(static_cast<std::size_t>(len), kSeed) : 0;
    uint8_t* work = TAMOK_ALLOC(size_ok, n);
    if (work == nullptr) return -2;
    if (len != 0) std::memcpy(work, seed, static_cast<std::size_t>(len));
    std::memset(work + len, 0, n - static_cast<std::size_t>(len));

    // V = Hash_df(seed material); C = Hash_df(0x00 || V). The zero bytes after
    // a short seed only give the output room; SM3_df hashes len bytes.
    int rc = SM3_df(work, len);
    if (rc == 0) {
        uint8_t v0[kSeed + 1];
        v0[0] = 0x00;
        std::memcpy(v0 + 1, work, kSeed);
        rc = SM3_df(v0, kSeed + 1);
        if (rc == 0) {
            std::memcpy(st->V, work, kSeed);
            std::memcpy(st->C, v0, kSeed);
            st->reseed_counter[kSeed - 1] = 1;
        }
        secure_clear(v0);
    }
    secure_clear(work, n);
    std::free(work);
    return rc == 0 ? 0 : -2;
}

}  // namespace

void drbg_generate(drng_state* st, uint8_t* out, uint64_t bits) {
    // data || 0x80 || zeros || 440 as the last two bytes: the padded single
    // SM3 block of a 440-bit message.
    uint8_t block[64] = {};
    std::memcpy(block, st->V, kSeed);
    block[kSeed] = 0x80;
    block[62] = 0x01;
    block[63] = 0xB8;
    const uint64_t bytes = bits / 8 + (bits % 8 != 0 ? 1 : 0);
    uint32_t h[8];
    uint8_t w[32];
    for (uint64_t done = 0; done < bytes; done += 32) {
        std::memcpy(h, kSm3Iv.data(), sizeof h);
        sm3_bit_compress(h, block, 1);
        sm3_store_digest(h, w);
        std::memcpy(out + done, w, static_cast<std::size_t>(std::min<uint64_t>(32, bytes - done)));
        increment(block);
    }
    if (bits % 8 != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFFu << (8 - bits % 8));

    // V = V + SM3(0x03 || V) + C + reseed_counter, then reseed_counter += 1.
    uint8_t v3[kSeed + 1];
    v3[0] = 0x03;
    std::memcpy(v3 + 1, st->V, kSeed);
    sm3_bit(v3, 8 * (kSeed + 1), w);
    add_update(st->V, w, st->C, st->reseed_counter);
    increment(st->reseed_counter);

    secure_clear(block);
    secure_clear(h);
    secure_clear(w);
    secure_clear(v3);
}

}  // namespace tamok

// The new state is built aside and copied in whole, under the lock for the
// global state, so that no draw ever sees a state half cleared or half
// written. A failed instantiation leaves st all zero, i.e. never seeded.
extern "C" int init_random_number(drng_state* st, const uint8_t* seed, uint64_t len) {
    const tamok::vector_registers_cleared_on_return clear_registers;
    drng_state fresh{};
    const int rc = tamok::instantiate(&fresh, seed, len);
    if (st == &drng_algorithm) {
        const std::lock_guard<std::mutex> guard(tamok::global_drng_lock());
        drng_algorithm = fresh;
    } else {
        *st = fresh;
    }
    tamok::secure_clear(fresh);
    return rc;
}

extern "C" int get_random_number(drng_state* st, uint8_t* out, uint64_t bits) {
    const tamok::vector_registers_cleared_on_return clear_registers;
    if (st == &drng_algorithm) {
        const std::lock_guard<std::mutex> guard(tamok::global_drng_lock());
        tamok::drbg_generate(st, out, bits);
    } else {
        tamok::drbg_generate(st, out, bits);
    }
    return 0;
}
