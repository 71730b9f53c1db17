// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/base64.h"

#include <array>

namespace tamok::cli {
namespace {

// The index of a character is its 6-bit value. The encoder reads this table directly and the
// decoder uses the inverse built from it below, so both follow one order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Cannot collide with a real value, since those end at 63.
constexpr uint8_t kInvalid = 0xff;

// The value of every character of the alphabet, kInvalid for all others.
constexpr std::array<uint8_t, 256> kValues = [] {
    std::array<uint8_t, 256> v{};
    v.fill(kInvalid);
    // The bound is 64 because the array also holds the literal's terminating NUL, which must stay
    // invalid.
    for (uint8_t i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = i;
    return v;
}();

}  // namespace

void base64_append(std::span<const uint8_t> in, std::string& out) {
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const uint32_t w = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
        out += kAlphabet[w >> 18];
        out += kAlphabet[(w >> 12) & 63];
        out += kAlphabet[(w >> 6) & 63];
        out += kAlphabet[w & 63];
    }
    const std::size_t rest = in.size() - i;
    if (rest == 0) return;
    // One or two bytes remain, with zeros in place of the missing ones: the single byte 0x4D gives
    // "TQ==".
    const uint32_t w = uint32_t{in[i]} << 16 | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0u);
    out += kAlphabet[w >> 18];
    out += kAlphabet[(w >> 12) & 63];
    out += rest == 2 ? kAlphabet[(w >> 6) & 63] : '=';
    out += '=';
}

// Empty text decodes to 0 bytes. A refusal inside the loop leaves the groups decoded before it in
// out.
std::optional<std::size_t> base64_decode(std::string_view text, std::span<uint8_t> out) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    // Non-empty text has at least four characters here, so size() - 2 is in range.
    if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    // Eight characters ending in one '=' give 8 / 4 * 3 - 1 = 5 bytes.
    const std::size_t n = text.size() / 4 * 3 - pad;
    if (n > out.size()) return std::nullopt;

    std::size_t o = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding characters count as zero bits here; a '=' anywhere else is
        // an invalid character.
        uint32_t w = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t pos = i + j;
            const bool is_pad = last && pos >= text.size() - pad;
            const uint8_t v = is_pad ? 0 : kValues[static_cast<uint8_t>(text[pos])];
            if (v == kInvalid) return std::nullopt;
            w = w << 6 | v;
        }
        const std::size_t bytes = last ? 3 - pad : 3;
        // Canonical: the bits below the last encoded byte must be zero.
        if (last && pad != 0 && (w & ((1u << (8 * pad)) - 1)) != 0) return std::nullopt;
        // Takes the high byte first; the check of n against out.size() above keeps o in bounds.
        for (std::size_t j = 0; j < bytes; ++j) out[o++] = static_cast<uint8_t>(w >> (16 - 8 * j));
    }
    return n;
}

}  // namespace tamok::cli
