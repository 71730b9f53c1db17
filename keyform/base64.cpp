// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "keyform/base64.h"

#include "platform/ct.h"

namespace tamok::keyform {
namespace {

// Both directions work on secret key text, so neither indexes a table by a
// value nor branches on one: each character is computed with masks. For
// 32-bit x below 2^31, (a - x) >> 31 is 1 exactly when x > a.
constexpr uint32_t above(uint32_t a, uint32_t x) { return (a - x) >> 31; }
constexpr uint32_t mask_of(uint32_t bit) { return 0u - bit; }
// 1 when lo <= c <= hi.
constexpr uint32_t within(uint32_t c, uint32_t lo, uint32_t hi) { return above(lo - 1, c) & above(c, hi + 1); }

// The character of a 6-bit value: 'A' + v, moved on at 26 ('a'), 52 ('0'),
// 62 ('+') and 63 ('/').
constexpr char encode6(uint32_t v) {
    uint32_t c = v + 'A';
    c += mask_of(above(25, v)) & 6u;
    c -= mask_of(above(51, v)) & 75u;
    c -= mask_of(above(61, v)) & 15u;
    c += mask_of(above(62, v)) & 3u;
    return static_cast<char>(c);
}

// The 6-bit value of a character; bad gets a nonzero bit if it is none of
// the alphabet.
constexpr uint32_t decode6(uint8_t ch, uint32_t& bad) {
    const uint32_t c = ch;
    const uint32_t upper = within(c, 'A', 'Z');
    const uint32_t lower = within(c, 'a', 'z');
    const uint32_t digit = within(c, '0', '9');
    const uint32_t plus = within(c, '+', '+');
    const uint32_t slash = within(c, '/', '/');
    bad |= (upper | lower | digit | plus | slash) ^ 1u;
    return (mask_of(upper) & (c - 'A')) | (mask_of(lower) & (c - 'a' + 26)) | (mask_of(digit) & (c - '0' + 52)) |
           (mask_of(plus) & 62u) | (mask_of(slash) & 63u);
}

constexpr bool alphabet_is_standard() {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint32_t v = 0; v < 64; ++v) {
        uint32_t bad = 0;
        if (encode6(v) != kAlphabet[v] || decode6(static_cast<uint8_t>(kAlphabet[v]), bad) != v || bad != 0) {
            return false;
        }
    }
    for (uint32_t c = 0; c < 256; ++c) {
        uint32_t bad = 0;
        (void)decode6(static_cast<uint8_t>(c), bad);
        bool in = false;
        for (uint32_t v = 0; v < 64; ++v) in = in || static_cast<uint8_t>(kAlphabet[v]) == c;
        if ((bad == 0) != in) return false;
    }
    return true;
}
static_assert(alphabet_is_standard());

}  // namespace

void base64_append(std::span<const uint8_t> in, std::string& out) {
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const uint32_t w = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
        out += encode6(w >> 18);
        out += encode6((w >> 12) & 63);
        out += encode6((w >> 6) & 63);
        out += encode6(w & 63);
    }
    const std::size_t rest = in.size() - i;
    if (rest == 0) return;
    const uint32_t w = uint32_t{in[i]} << 16 | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0u);
    out += encode6(w >> 18);
    out += encode6((w >> 12) & 63);
    out += rest == 2 ? encode6((w >> 6) & 63) : '=';
    out += '=';
}

std::optional<std::size_t> base64_decode(std::string_view text, std::span<uint8_t> out) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return 0;
    // The padding, counted without a branch on the characters. It is made
    // public: in a canonical text it follows from the decoded length, which
    // is public (the length of the set's key or signature).
    const auto is_pad = [](char c) { return within(static_cast<uint8_t>(c), '=', '='); };
    const uint32_t pad1 = is_pad(text[text.size() - 1]);
    const std::size_t pad = ct_public(pad1 + (pad1 & is_pad(text[text.size() - 2])));
    const std::size_t n = text.size() / 4 * 3 - pad;
    if (n > out.size()) return std::nullopt;

    // Every character is decoded and checked, and the verdict is taken once
    // at the end, so the time depends on the length alone.
    uint32_t bad = 0;
    std::size_t o = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t chars = last ? 4 - pad : 4;
        uint32_t w = 0;
        // Padding characters count as zero bits; a '=' anywhere else is not
        // of the alphabet.
        for (std::size_t j = 0; j < 4; ++j) w = w << 6 | (j < chars ? decode6(static_cast<uint8_t>(text[i + j]), bad) : 0u);
        const std::size_t bytes = last ? 3 - pad : 3;
        // Canonical: the bits below the last encoded byte are zero.
        if (last && pad != 0) bad |= w & ((1u << (8 * pad)) - 1);
        for (std::size_t j = 0; j < bytes; ++j) out[o++] = static_cast<uint8_t>(w >> (16 - 8 * j));
    }
    if (ct_public(bad) != 0) return std::nullopt;
    return n;
}

}  // namespace tamok::keyform
