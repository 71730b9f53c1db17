// SPDX-License-Identifier: Apache-2.0 OR MIT
// Standard base64 (RFC 4648 section 4: alphabet A-Z a-z 0-9 + /, '=' padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamok::keyform {

// Characters of the encoding of n bytes (a multiple of 4).
constexpr std::size_t base64_length(std::size_t n) { return (n + 2) / 3 * 4; }

// Appends the encoding of in to out.
void base64_append(std::span<const uint8_t> in, std::string& out);

// Decodes text into out and returns the number of bytes, or nullopt unless
// text is the canonical encoding of at most out.size() bytes: a multiple of
// 4 characters of the alphabet, '=' only as one or two final padding
// characters, and the unused low bits of the last group zero. So every byte
// string has exactly one accepted text. On failure out may hold part of the
// decoded bytes (the caller owns the wiping of secret output).
// Both directions take time that depends on the lengths only: no table
// index and no branch on a character or byte value (secret key text goes
// through them). The decoder reads every character before it decides.
std::optional<std::size_t> base64_decode(std::string_view text, std::span<uint8_t> out);

}  // namespace tamok::keyform
