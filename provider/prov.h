// SPDX-License-Identifier: Apache-2.0 OR MIT
// The provider's shared pieces: its three algorithms, its context, the key
// object that key management, signatures, encoders and decoders share, and
// the DER forms of the keys.
#pragma once

#include <openssl/core.h>
#include <openssl/err.h>
#include <openssl/proverr.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "tamok/sign_any.h"

// A clean error on OpenSSL's queue: the provider library, one of OpenSSL's
// provider reason codes, and a message naming what was wrong (never a
// secret).
#define TAMOK_PROV_ERR(reason, ...) ERR_raise_data(ERR_LIB_PROV, (reason), __VA_ARGS__)

namespace tamok::prov {

struct Algorithm {
    const char* name;   // "tamok-sign-b": the first name, the OID's short name
    const char* names;  // the dispatch names: name, alias, dotted OID
    const char* oid;    // dotted
    const char* long_name;
    uint64_t index;     // tamok_scheme_at
    const tamok_scheme* scheme() const { return tamok_scheme_at(index); }
    // The OID's DER (tag 06, length, arcs) and the AlgorithmIdentifier's.
    const std::vector<uint8_t>& oid_der() const;
    const std::vector<uint8_t>& algorithm_id_der() const;
};
inline constexpr std::size_t kAlgorithms = 3;
extern const std::array<Algorithm, kAlgorithms> kAlgorithmTable;

// The provider's context (provctx of every call).
struct ProvCtx {
    const OSSL_CORE_HANDLE* handle = nullptr;
    OSSL_LIB_CTX* libctx = nullptr;  // a child of the core's: its DRBG and its ciphers
};

inline constexpr std::size_t kSeedBytes = TAMOK_SIGN_SEED_BYTES;
inline constexpr std::size_t kKeyIdBytes = 8;

// A key: a public key alone, or a secret key with its public key (and the
// seed when it came from one). The secrets are wiped when it is freed.
// Reference counted, since a signature context keeps the key it was given.
struct Key {
    const Algorithm* alg = nullptr;
    ProvCtx* prov = nullptr;
    std::atomic<int> refs{1};
    bool has_pub = false;
    bool has_priv = false;
    bool has_seed = false;
    std::vector<uint8_t> pk;
    uint8_t* sk = nullptr;  // sk_bytes, wiped on free
    std::array<uint8_t, kSeedBytes> seed{};
    // The public key prepared for verification, made by the first one-shot
    // verification (any thread; the first to finish keeps its own) and
    // dropped when the public key changes.
    mutable std::atomic<tamok_scheme_prepared_pk*> prepared_pk{nullptr};

    std::size_t pk_bytes() const { return static_cast<std::size_t>(tamok_scheme_pk_bytes(alg->scheme())); }
    std::size_t sk_bytes() const { return static_cast<std::size_t>(tamok_scheme_sk_bytes(alg->scheme())); }
    std::size_t sig_bytes() const { return static_cast<std::size_t>(tamok_scheme_sig_bytes(alg->scheme())); }
};

Key* key_new(ProvCtx* prov, const Algorithm* alg);
void key_up_ref(Key* k);
void key_free(Key* k);  // NULL allowed
// The key pair of a seed; with expected_pk, the pair must have that public key.
bool key_set_seed(Key* k, const uint8_t* seed, std::size_t len, const uint8_t* expected_pk = nullptr,
                  std::size_t expected_pk_len = 0);
// A secret key alone: only a genuine one, its public key recomputed.
bool key_set_secret(Key* k, const uint8_t* sk, std::size_t len);
bool key_set_public(Key* k, const uint8_t* pk, std::size_t len);
// The key's prepared public key (NULL when out of memory).
const tamok_scheme_prepared_pk* key_prepared_pk(const Key& k);
// The tool's key id of the key's public key.
std::array<uint8_t, kKeyIdBytes> key_id(const Key& k);
// 64 bytes from the DRBG of the provider's library context.
bool random_bytes(ProvCtx* prov, uint8_t* out, std::size_t len);

// ---- DER (codec.cpp) ----
// SubjectPublicKeyInfo and PKCS#8 PrivateKeyInfo (the seed) of a key.
bool spki_der(const Key& k, std::vector<uint8_t>& out);
bool pki_der(const Key& k, std::vector<uint8_t>& out);
// A decoder's verdict on its input: another algorithm's or another
// structure (not an error: the next decoder gets it), a key, or this
// algorithm's DER that is wrong (an error is on the queue).
enum class Decoded { other, key, bad };
Decoded spki_decode(const uint8_t* der, std::size_t len, Key* k);
Decoded pki_decode(const uint8_t* der, std::size_t len, Key* k);

// ---- Dispatch tables (one per algorithm) ----
// A function of a dispatch table as the table holds it.
template <typename F>
void (*fn(F f))(void) {
    return reinterpret_cast<void (*)(void)>(f);
}

extern const std::array<const OSSL_DISPATCH*, kAlgorithms> kKeymgmtFunctions;
extern const std::array<const OSSL_DISPATCH*, kAlgorithms> kSignatureFunctions;
// Encoders and decoders: one table per algorithm and kind, with the
// properties each is registered under.
struct CodecEntry {
    std::size_t alg;
    const char* properties;
    const OSSL_DISPATCH* functions;
};
const std::vector<CodecEntry>& encoder_entries();
// add(std::integral_constant<std::size_t, A>{}, v) for each algorithm A.
template <typename F>
std::vector<CodecEntry> entries_of(F add) {
    std::vector<CodecEntry> v;
    add(std::integral_constant<std::size_t, 0>{}, v);
    add(std::integral_constant<std::size_t, 1>{}, v);
    add(std::integral_constant<std::size_t, 2>{}, v);
    return v;
}
const std::vector<CodecEntry>& decoder_entries();

// Key management's import into and export of a key, for the encoders'
// import_object and the decoders' export_object.
int key_import(Key* k, int selection, const OSSL_PARAM params[]);
int key_export(const Key* k, int selection, OSSL_CALLBACK* cb, void* cbarg);

}  // namespace tamok::prov
