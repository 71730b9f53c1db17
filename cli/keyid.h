// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key ids: the first 8 bytes of a key's tr, the digest of its public key,
// shown as 16 upper-case hex digits. Both halves of a key pair have the same
// id: the public key through its digest, the expanded secret key through the
// tr it stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamok::cli {

inline constexpr std::size_t kKeyIdBytes = 8;
using KeyId = std::array<uint8_t, kKeyIdBytes>;

// Where tr starts in an expanded secret key of any set: after rho and
// sign_seed, 64 bytes each.
inline constexpr std::size_t kSecretKeyTrOffset = 128;

// "0123456789ABCDEF".
std::string key_id_hex(const KeyId& id);

// The id written as 16 hex digits (either case); nullopt for anything else.
std::optional<KeyId> key_id_parse(std::string_view hex);

// The id of a public key of any set (the first 8 bytes of its digest).
KeyId key_id_of_public_key(std::span<const uint8_t> pk);

// The id an expanded secret key claims (the first 8 bytes of its tr); the
// key is genuine only if its public key has the same id.
KeyId key_id_of_secret_key(std::span<const uint8_t> sk);

}  // namespace tamok::cli
