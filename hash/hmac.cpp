// SPDX-License-Identifier: Apache-2.0 OR MIT
// HMAC-SM3 under the library's key, and the exported pseudohash chained from
// SM3 and HMAC-SM3.
#include "hash/hmac.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hash/sm3.h"
#include "hash/sm3_bits.h"
#include "platform/secure_clear.h"

// The allocation and HMAC failure messages name this path, which is where
// the hashes were first written; the text of a message does not change when
// the source moves.
#define TAMOK_REPORT_PATH "utils/auxfunc.cpp"
#include "platform/report.h"

#ifndef TAMOK_HMAC_KEY_HEX
#error "TAMOK_HMAC_KEY_HEX (the 64-byte HMAC key as 128 hex digits) must be defined by the build"
#endif

namespace tamok {
namespace {

// ---- HMAC key ----------------------------------------------------------------

consteval uint8_t hex_digit(char ch) {
    // Both cases are accepted, so 'b' and 'B' each give 11.
    if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<uint8_t>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return static_cast<uint8_t>(ch - 'A' + 10);
    throw "HMAC key: not a hexadecimal digit";  // not a constant expression: compile error
}

// The 64-byte key given as 128 hex digits, each byte XORed with pad.
consteval std::array<uint8_t, 64> key_block(std::string_view hex, uint8_t pad) {
    // Checked before the loop, which indexes hex up to 127; a key of another length fails the
    // build.
    if (hex.size() != 128) throw "HMAC key: expected 128 hex digits";
    std::array<uint8_t, 64> block{};
    for (std::size_t i = 0; i < 64; ++i) {
        // The first digit of a pair is the high nibble: "1E" gives 0x1e, and pad is XORed in
        // afterwards.
        block[i] = static_cast<uint8_t>(((hex_digit(hex[2 * i]) << 4) | hex_digit(hex[2 * i + 1])) ^ pad);
    }
    return block;
}
constexpr std::string_view kParserCheck =
    "0f1EaB0000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000ff";
// Covers digits, both letter cases and the last byte: 0xff ^ 0x36 is 0xc9.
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
    // sm3_bit counts bits, so two digests are 512 and three are 768.
    sm3_bit(buf, 256 * N, out);
    secure_clear(buf);
}

}  // namespace

// The key fills exactly one 64-byte SM3 block, so it is neither hashed nor zero-extended first.
// The inner hash covers kInnerBlock || msg, the outer one kOuterBlock || inner digest.
int hmac(const uint8_t* msg, uint64_t bits, uint8_t out[32]) {
    const uint64_t msg_bytes = bytes_for_bits(bits);
    // Keeps both bits + 512 and msg_bytes + 64 from wrapping; otherwise the size is set to 0
    // instead of a wrapped sum.
    const bool size_ok = bits <= UINT64_MAX - 512 && msg_bytes <= SIZE_MAX - 64;
    const std::size_t buf_bytes = size_ok ? static_cast<std::size_t>(msg_bytes) + 64 : 0;
    uint8_t* buf = TAMOK_ALLOC(size_ok, buf_bytes);
    if (buf == nullptr) return -2;
    std::memcpy(buf, kInnerBlock.data(), 64);
    if (msg_bytes != 0) std::memcpy(buf + 64, msg, static_cast<std::size_t>(msg_bytes));
    uint8_t outer[96];
    std::memcpy(outer, kOuterBlock.data(), 64);
    // The inner digest lands straight behind the outer key block, completing the 96 bytes (768
    // bits) hashed next.
    sm3_bit(buf, bits + 512, outer + 64);
    sm3_bit(outer, 768, out);
    // buf holds the padded key and the message, so it is wiped before it goes back to the heap.
    secure_clear(buf, buf_bytes);
    std::free(buf);
    secure_clear(outer);
    return 0;
}

}  // namespace tamok

using tamok::bytes_for_bits;

extern "C" int pseudohash(int digest_bits, const uint8_t* in, uint64_t in_bits, uint8_t* out) {
    using tamok::hmac;
    using tamok::sm3_of_digests;
    if (digest_bits != 512 && digest_bits != 768 && digest_bits != 1024) {
        tamok::detail::report_digest_length();
        return -4;
    }
    // 2, 3 or 4: the number of 32-byte output blocks, also hashed in as the first tag byte, so the
    // three lengths hash different inputs.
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
    // The shared cleanup at the end is not reached from here, so the first buffer is wiped and
    // released on the spot.
    if (suffixed == nullptr) {
        tamok::secure_clear(tagged, buf_bytes);
        std::free(tagged);
        return -2;
    }
    if (msg_bytes != 0) std::memcpy(suffixed, in, static_cast<std::size_t>(msg_bytes));
    // With in_bits = 12 the tag starts in the low half of byte 1 and ends in byte 3, the last of
    // the 4 allocated.
    tamok::put_bits(suffixed, in_bits, tag, 2);

    uint8_t hh[4][32];  // H1..H4
    uint8_t dd[4][32];  // D1..D4
    int rc = 0;
    // Any non-zero hmac result, including its -2, becomes -3 here. The line is a parameter so that
    // __LINE__ names the failing call.
    auto failed = [&rc](int r, int line) {
        if (r == 0) return false;
        tamok::detail::report_hmac_failure(TAMOK_REPORT_PATH, line);
        rc = -3;
        return true;
    };
    // Runs once; break serves both as the early finish for shorter digests and as the jump to the
    // cleanup after a failure.
    do {
        if (failed(hmac(tagged, in_bits + 16, hh[0]), __LINE__)) break;
        tamok::sm3_bit(suffixed, in_bits + 16, dd[0]);
        // 512 bits need only D1 and D2 = SM3(H1 || D1), so H2 is never computed.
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
        // H3 is keyed over D2 and H4 over D3, so each D must be complete before the HMAC that
        // reads it.
        if (failed(hmac(dd[1], 256, hh[2]), __LINE__)) break;
        sm3_of_digests<2>({dd[1], hh[1]}, dd[2]);
        if (failed(hmac(dd[2], 256, hh[3]), __LINE__)) break;
        sm3_of_digests<3>({hh[2], dd[2], hh[3]}, dd[3]);
    } while (false);

    // The rows of dd are contiguous, so n = 3 copies D1 || D2 || D3, 96 bytes. After a failure out
    // is left untouched.
    if (rc == 0) std::memcpy(out, dd, 32u * n);
    tamok::secure_clear(tagged, buf_bytes);
    tamok::secure_clear(suffixed, buf_bytes);
    std::free(tagged);
    std::free(suffixed);
    tamok::secure_clear(hh);
    tamok::secure_clear(dd);
    return rc;
}
