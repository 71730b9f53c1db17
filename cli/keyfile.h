// SPDX-License-Identifier: Apache-2.0 OR MIT
// The contents of secret key files (the bytes inside the armor).
//
// A file written by keygen holds the key's 64-byte seed (the input of
// sig_keygen_from_seed), by default encrypted under a passphrase:
//
//   offset  bytes  field
//   0       1      version, 1
//   1       1      protection: 0 none (keygen -W), 1 passphrase
//   2       8      key id (the first 8 bytes of the key's tr)
//   protection 0:
//   10      64     seed
//   protection 1:
//   10      4      Argon2id passes (opslimit), big-endian
//   14      4      Argon2id memory in KiB, big-endian
//   18      16     Argon2id salt
//   34      24     XChaCha20-Poly1305 nonce
//   58      80     the seed encrypted (64) and the tag (16)
//
// The 32-byte key of XChaCha20-Poly1305 (IETF) is Argon2id (version 1.3) of
// the passphrase with the stored salt and limits; the associated data is
// the set letter followed by bytes 0 to 9 (version, protection, key id), so
// a seed moved under another set's armor or another id does not decrypt.
// The file is 74 or 138 bytes before the armor. Older files hold the
// expanded secret key instead (as many bytes as the set's secret key),
// which no file of this layout has, and are read as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cli/keyid.h"
#include "cli/locked.h"
#include "cli/passphrase.h"
#include "cli/sets.h"

namespace tamok::cli {

inline constexpr std::size_t kSeedKeyPlainBytes = 74;
inline constexpr std::size_t kSeedKeyEncryptedBytes = 138;

// Argon2id cost. keygen always writes at least kKdfModerate; the reader
// takes the limits from the file and refuses any outside the bounds below.
struct KdfLimits {
    uint32_t passes;
    uint32_t memory_kib;
};
extern const KdfLimits kKdfModerate;     // libsodium's "moderate": 3 passes, 256 MiB
// What a file may ask: at most 10 passes of 1 GiB (some 3 s per pass on
// a current machine); a file asking more is refused before any memory is
// taken, so that a planted or damaged key cannot tie up the machine.
inline constexpr uint32_t kKdfMaxPasses = 10;
inline constexpr uint32_t kKdfMaxMemoryKib = 1u << 20;  // 1 GiB

// The file bytes of a seed; passphrase nullptr writes it unencrypted.
// out must hold kSeedKeyEncryptedBytes.
std::size_t seed_key_encode(char set, const KeyId& id, std::span<const uint8_t> seed, const Passphrase* passphrase,
                            const KdfLimits& limits, std::span<uint8_t> out);

// A secret key read from its file bytes: expanded into sk (of the set's
// length), with its id. path names the file in messages.
struct OpenedKey {
    KeyId id{};
    bool from_seed = false;
    bool encrypted = false;
};

// The id the file bytes record (the tr of an expanded key, the id field of
// a seed file); nullopt if they are too short to have one.
std::optional<KeyId> stored_key_id(const SetOps& set, std::span<const uint8_t> bytes);

// Opens the file bytes of a set's secret key into sk (set.sk_bytes): an
// expanded key is copied, a seed is decrypted if need be (the passphrase
// from src) and expanded. Fails with exit 2: for bytes of neither layout,
// an unknown version, limits out of bounds (beyond kKdfMaxMemoryKib: "the
// key file asks for more memory than allowed"), before the passphrase is
// asked, "wrong passphrase or damaged
// key file" when the decryption fails or the seed does not give the stored
// id. With seed (kSeedBytes, a secret buffer), a seed file's seed is also
// written there (an expanded key has none: from_seed false).
OpenedKey open_secret_key(const SetOps& set, std::span<const uint8_t> bytes, const std::string& path,
                          const PassphraseSource& src, std::span<uint8_t> sk, std::span<uint8_t> seed_out = {});

// The public key of an expanded secret key (sig_public_key_from_secret of
// its set): true and pk written only for a genuine key.
bool public_key_of(const SetOps& set, std::span<const uint8_t> sk, std::span<uint8_t> pk);

inline constexpr std::size_t kKdfKeyBytes = 32;

// The step after Argon2id: the seed of passphrase-protected file bytes
// (kSeedKeyEncryptedBytes, layout checked) decrypted with the derived key.
// False, and seed wiped, if the tag does not verify. Everything it does
// with the key and the seed is constant-time (the constant-time check runs
// it with the key marked secret); the tag's verdict is public.
bool seed_key_open(char set, std::span<const uint8_t> bytes, std::span<const uint8_t> key, std::span<uint8_t> seed);

}  // namespace tamok::cli
