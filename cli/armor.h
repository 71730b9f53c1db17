// SPDX-License-Identifier: Apache-2.0 OR MIT
// The text armor of key and signature files:
//
//   -----BEGIN TAMOK-SIGN B PUBLIC KEY-----
//   <base64 of the bytes, 64 characters per line, the last line 1 to 64>
//   -----END TAMOK-SIGN B PUBLIC KEY-----
//
// with the set letter (A, B or C) and the kind (PUBLIC KEY, SECRET KEY or
// SIGNATURE). Every line ends with a newline. The reader accepts exactly the
// text the writer makes for some bytes, except that the newline after the
// END line may be missing: nothing else has two readings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tamok::cli {

enum class Kind { public_key, secret_key, signature };

// "public key", "secret key", "signature" (for messages).
std::string_view kind_name(Kind kind);

inline constexpr std::size_t kArmorLineChars = 64;

// Bytes of the armored text of n bytes.
std::size_t armor_length(char set, Kind kind, std::size_t n);

// Appends the armor of bytes to out. Reserve armor_length() bytes in out
// first and no reallocation leaves a copy of secret text behind.
void armor_append(char set, Kind kind, std::span<const uint8_t> bytes, std::string& out);

struct ArmorHeader {
    char set = 0;  // 'A', 'B' or 'C'
    Kind kind = Kind::public_key;
};

struct ArmorResult {
    bool ok = false;
    ArmorHeader header;
    std::size_t length = 0;  // decoded bytes in out
    std::string error;       // why the text was refused, when !ok
};

// Parses text, decoding into out (which bounds the length). On failure the
// error says what is wrong and where (line numbers from 1).
ArmorResult armor_read(std::string_view text, std::span<uint8_t> out);

}  // namespace tamok::cli
