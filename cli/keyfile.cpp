// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/keyfile.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/failure.h"
#include "platform/ct.h"

namespace tamok::cli {
namespace {

// Turns a key's seed into the bytes of a secret key file and such bytes back into an expanded
// secret key. Writing lays down the header first, because the encryption authenticates it, then
// the bare seed or the salt, nonce and encrypted box. Reading tells the layout by length and
// header, checks the Argon2id limits, derives the key, has seed_key_open recover the seed and
// regenerates the key pair from it. Both directions share derive_key and associated_data, so a
// change to either makes existing encrypted files unreadable.
constexpr uint8_t kVersion = 1;
constexpr uint8_t kPlain = 0;
constexpr uint8_t kPassphrase = 1;

constexpr std::size_t kIdAt = 2;
constexpr std::size_t kAdBytes = 10;  // version, protection, key id
constexpr std::size_t kSeedAt = 10;   // protection 0
constexpr std::size_t kPassesAt = 10;
constexpr std::size_t kMemoryAt = 14;
constexpr std::size_t kSaltAt = 18;
constexpr std::size_t kNonceAt = 34;
constexpr std::size_t kBoxAt = 58;
constexpr std::size_t kSeedBytes = TAMOK_SIGN_SEED_BYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// These tie the offsets to the sizes libsodium and the header use: the salt fills 34 - 18 = 16
// bytes and the nonce 58 - 34 = 24. The totals are 10 + 64 = 74 and 58 + 64 + 16 = 138. Moving one
// offset without the others stops the build.
static_assert(crypto_pwhash_argon2id_SALTBYTES == kNonceAt - kSaltAt);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kBoxAt - kNonceAt);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kKdfKeyBytes);
static_assert(kSeedKeyPlainBytes == kSeedAt + kSeedBytes);
static_assert(kSeedKeyEncryptedBytes == kBoxAt + kSeedBytes + kTagBytes);

// Most significant byte first: 262144 (256 MiB in KiB) is stored as 00 04 00 00.
void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Each shifted byte is widened to uint32_t first; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t get_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The associated data: the set letter, then version, protection and key id.
std::array<uint8_t, 1 + kAdBytes> associated_data(char set, const uint8_t* bytes) {
    // The set letter is not among the file bytes, so the caller supplies it. The ten header bytes
    // must already be final when this copies them.
    std::array<uint8_t, 1 + kAdBytes> ad{};
    ad[0] = static_cast<uint8_t>(set);
    std::memcpy(ad.data() + 1, bytes, kAdBytes);
    return ad;
}

// Argon2id of the passphrase with the file's salt and limits into key.
void derive_key(std::string_view passphrase, const uint8_t* salt, const KdfLimits& limits, LockedBytes& key) {
    // The memory limit is widened before the multiplication: in 32 bits, 4194304 KiB times 1024
    // would wrap to 0.
    if (crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(), salt, limits.passes,
                      std::size_t{limits.memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        fail("cannot derive the key from the passphrase (Argon2id needs " +
             std::to_string(limits.memory_kib / 1024) + " MiB of memory)");
    }
}

}  // namespace

// libsodium gives the memory limit in bytes, the file keeps KiB: 268435456 / 1024 = 262144.
const KdfLimits kKdfModerate{crypto_pwhash_argon2id_OPSLIMIT_MODERATE,
                             static_cast<uint32_t>(crypto_pwhash_argon2id_MEMLIMIT_MODERATE / 1024)};

std::size_t seed_key_encode(char set, const KeyId& id, std::span<const uint8_t> seed, const Passphrase* passphrase,
                            const KdfLimits& limits, std::span<uint8_t> out) {
    out[0] = kVersion;
    out[1] = passphrase ? kPassphrase : kPlain;
    std::copy(id.begin(), id.end(), out.begin() + kIdAt);
    if (!passphrase) {
        std::copy_n(seed.begin(), kSeedBytes, out.begin() + kSeedAt);
        return kSeedKeyPlainBytes;
    }
    sodium_ready();
    put_be32(out.data() + kPassesAt, limits.passes);
    put_be32(out.data() + kMemoryAt, limits.memory_kib);
    // A fresh salt gives the same passphrase another key in each file, and a fresh nonce keeps the
    // key stream from repeating under one key.
    randombytes_buf(out.data() + kSaltAt, kNonceAt - kSaltAt);
    randombytes_buf(out.data() + kNonceAt, kBoxAt - kNonceAt);
    LockedBytes key(kKdfKeyBytes);
    derive_key(passphrase->view(), out.data() + kSaltAt, limits, key);
    // Read back from out, so this must come after the version, protection and id are written.
    const auto ad = associated_data(set, out.data());
    unsigned long long box_len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kBoxAt, &box_len, seed.data(), kSeedBytes, ad.data(),
                                               ad.size(), nullptr, out.data() + kNonceAt, key.data());
    return kSeedKeyEncryptedBytes;
}

// Works in two steps, first the tag and then the decryption, so seed never receives
// unauthenticated plaintext. bytes must already have the full encrypted length, since the offsets
// are used unchecked.
bool seed_key_open(char set, std::span<const uint8_t> bytes, std::span<const uint8_t> key, std::span<uint8_t> seed) {
    const auto ad = associated_data(set, bytes.data());
    const uint8_t* nonce = bytes.data() + kNonceAt;
    const uint8_t* box = bytes.data() + kBoxAt;
    // The tag, checked by libsodium's decryption without an output: then it
    // only returns crypto_verify_16's verdict, with no branch on it inside.
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(nullptr, nullptr, box, kSeedBytes,
                                                                       box + kSeedBytes, ad.data(), ad.size(), nonce,
                                                                       key.data());
    if (ct_public(rc) != 0) {
        sodium_memzero(seed.data(), seed.size());
        return false;
    }
    // The seed: the XChaCha20 key stream from block 1 on, as the IETF
    // construction encrypts (its 32-bit counter and the zero first word of
    // its 96-bit nonce are the 64-bit counter of the original layout).
    crypto_stream_xchacha20_xor_ic(seed.data(), box, kSeedBytes, nonce, 1, key.data());
    return true;
}

bool public_key_of(const SetOps& set, std::span<const uint8_t> sk, std::span<uint8_t> pk) {
    uint64_t pk_len = 0;
    // The size test comes first so that a short pk is refused before the library writes to it.
    return pk.size() >= set.pk_bytes && set.public_key_from_secret(sk.data(), sk.size(), pk.data(), &pk_len) == 0 &&
           pk_len == set.pk_bytes;
}

std::optional<KeyId> stored_key_id(const SetOps& set, std::span<const uint8_t> bytes) {
    KeyId id{};
    // The length decides first, since an expanded key has no header to read an id from. Otherwise
    // 2 + 8 = 10 bytes suffice; the id is returned as recorded, without checking it against the
    // seed.
    if (bytes.size() == set.sk_bytes) return key_id_of_secret_key(bytes);
    if (bytes.size() < kIdAt + kKeyIdBytes) return std::nullopt;
    std::copy_n(bytes.begin() + kIdAt, kKeyIdBytes, id.begin());
    return id;
}

OpenedKey open_secret_key(const SetOps& set, std::span<const uint8_t> bytes, const std::string& path,
                          const PassphraseSource& src, std::span<uint8_t> sk, std::span<uint8_t> seed_out) {
    OpenedKey k;
    if (bytes.size() == set.sk_bytes) {
        // An expanded key, as older versions wrote it.
        std::copy(bytes.begin(), bytes.end(), sk.begin());
        k.id = key_id_of_secret_key(bytes);
        return k;
    }
    const std::string set_name = std::string("set ") + set.letter;
    if (bytes.size() < kAdBytes) {
        fail(path + ": " + std::to_string(bytes.size()) + " bytes, not a " + set_name + " secret key");
    }
    // Version, protection and key id are public: the layout is chosen by them.
    ct_declassify(bytes.data(), kAdBytes);
    if (bytes[0] != kVersion) {
        fail(path + ": a secret key file of version " + std::to_string(bytes[0]) +
             ", which this version of tamok-sign does not read");
    }
    k.from_seed = true;
    std::copy_n(bytes.begin() + kIdAt, kKeyIdBytes, k.id.begin());
    LockedBytes seed(kSeedBytes);
    if (bytes[1] == kPlain) {
        if (bytes.size() != kSeedKeyPlainBytes) fail(path + ": damaged key file (wrong length)");
        std::copy_n(bytes.begin() + kSeedAt, kSeedBytes, seed.data());
    } else if (bytes[1] == kPassphrase) {
        // The exact length is settled before the limits, salt, nonce and box are read at their
        // fixed offsets.
        if (bytes.size() != kSeedKeyEncryptedBytes) fail(path + ": wrong passphrase or damaged key file");
        k.encrypted = true;
        // The limits lie outside the associated data, yet changing them within bounds changes the
        // derived key, so the tag check then fails.
        const KdfLimits limits{get_be32(bytes.data() + kPassesAt), get_be32(bytes.data() + kMemoryAt)};
        if (limits.memory_kib > kKdfMaxMemoryKib) {
            fail(path + ": the key file asks for more memory than allowed (Argon2id with " +
                 std::to_string(limits.memory_kib) + " KiB, at most " + std::to_string(kKdfMaxMemoryKib) + " KiB)");
        }
        if (limits.passes > kKdfMaxPasses) {
            fail(path + ": the key file asks for more passes than allowed (Argon2id with " +
                 std::to_string(limits.passes) + " passes, at most " + std::to_string(kKdfMaxPasses) + ")");
        }
        // libsodium's minimum is 1 pass and 8192 bytes, so 7 KiB is refused here and 8 KiB
        // accepted. Checking now keeps such a file from being reported later as a lack of memory.
        if (limits.passes < crypto_pwhash_argon2id_OPSLIMIT_MIN ||
            std::size_t{limits.memory_kib} * 1024 < crypto_pwhash_argon2id_MEMLIMIT_MIN) {
            fail(path + ": damaged key file (Argon2id limits of " + std::to_string(limits.passes) + " passes and " +
                 std::to_string(limits.memory_kib) + " KiB are out of bounds)");
        }
        Passphrase pass;
        read_passphrase(src, "Passphrase of " + path + ": ", /*confirm=*/false, pass);
        if (pass.empty()) fail(path + ": the passphrase is empty");
        LockedBytes key(kKdfKeyBytes);
        derive_key(pass.view(), bytes.data() + kSaltAt, limits, key);
        if (!seed_key_open(set.letter, bytes, key.span(), seed.span())) {
            fail(path + ": wrong passphrase or damaged key file");
        }
    } else {
        fail(path + ": a secret key protected in a way (" + std::to_string(bytes[1]) +
             ") this version of tamok-sign does not know");
    }
    // The key generation also yields the public key, which is dropped here; being public, it needs
    // no locked memory.
    std::vector<uint8_t> pk(set.pk_bytes);
    uint64_t pk_len = 0, sk_len = 0;
    if (set.keygen_from_seed(seed.data(), kSeedBytes, pk.data(), &pk_len, sk.data(), &sk_len) != 0) {
        fail(path + ": key generation from the seed failed");
    }
    // Recomputes the id from the regenerated key. An unencrypted file has no tag, so this is what
    // catches a changed seed or id there.
    if (key_id_of_secret_key(sk) != k.id) {
        fail(path + (k.encrypted ? ": wrong passphrase or damaged key file"
                                 : ": damaged key file (its seed does not give its key id)"));
    }
    // The default empty span skips this copy. It waits until the id has matched, so a caller never
    // gets a seed that failed the check.
    if (seed_out.size() == kSeedBytes) std::copy_n(seed.data(), kSeedBytes, seed_out.begin());
    return k;
}

}  // namespace tamok::cli
