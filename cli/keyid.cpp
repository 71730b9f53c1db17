// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/keyid.h"

#include <algorithm>

#include "tamok/sign.h"

namespace tamok::cli {
namespace {

// tr is 128 bytes in every set.
constexpr std::size_t kDigestBytes = 128;

}  // namespace

// The inverse of key_id_parse: two digits per byte, high nibble first, so 0xA7 becomes "A7".
std::string key_id_hex(const KeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (const uint8_t b : id) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

std::optional<KeyId> key_id_parse(std::string_view hex) {
    // With the length fixed at 2 * 8 = 16 digits, i / 2 below stays within 0 .. 7; an empty string
    // ends here too.
    if (hex.size() != 2 * kKeyIdBytes) return std::nullopt;
    KeyId id{};
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) return std::nullopt;
        // The high digit comes first: "A7" makes the byte 0x0A, then 0x0A << 4 | 7 = 0xA7.
        id[i / 2] = static_cast<uint8_t>(id[i / 2] << 4 | v);
    }
    return id;
}

KeyId key_id_of_public_key(std::span<const uint8_t> pk) {
    uint8_t tr[kDigestBytes];
    // Both lengths are passed in bits, hence the factors of 8.
    pseudoXOF(8 * kDigestBytes, pk.data(), 8 * uint64_t{pk.size()}, tr);
    KeyId id{};
    std::copy_n(tr, kKeyIdBytes, id.begin());
    return id;
}

KeyId key_id_of_secret_key(std::span<const uint8_t> sk) {
    KeyId id{};
    // sk must hold at least 128 + 8 = 136 bytes.
    std::copy_n(sk.begin() + kSecretKeyTrOffset, kKeyIdBytes, id.begin());
    return id;
}

}  // namespace tamok::cli
