// SPDX-License-Identifier: Apache-2.0 OR MIT
// The OpenSSL provider's decoders, fed arbitrary DER and PEM.
//
// Input: mode | data.
// mode % 3 == 0: data through OSSL_DECODER (any input type and structure),
//   with the provider registered as a built-in one beside OpenSSL's default
//   provider: never a crash; a key that comes out encodes again (its
//   SubjectPublicKeyInfo, and its PKCS#8 when it has the secret) and those
//   decode to an equal key.
// mode % 3 == 1: data as a SubjectPublicKeyInfo of set (mode / 3) % 3,
//   straight to the provider's reader: a key read writes back to exactly
//   data (one DER per key), and anything refused leaves a reason.
// mode % 3 == 2: likewise as a PrivateKeyInfo: a key read has the public
//   key of its seed, writes back to a PrivateKeyInfo that reads as the same
//   key, and differs from data (when of the same length) only in the version.
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "provider/prov.h"
#include "tests/fuzz/sets.h"

using tamok::fuzz::fail;
using namespace tamok::prov;

namespace {

using Bytes = std::vector<uint8_t>;

EVP_PKEY* decode(const uint8_t* data, std::size_t len, const char* structure, int selection) {
    EVP_PKEY* pkey = nullptr;
    OSSL_DECODER_CTX* dc = OSSL_DECODER_CTX_new_for_pkey(&pkey, nullptr, structure, nullptr, selection, nullptr, nullptr);
    if (dc == nullptr) fail("OSSL_DECODER_CTX_new_for_pkey");
    const unsigned char* p = data;
    if (OSSL_DECODER_from_data(dc, &p, &len) != 1 && pkey != nullptr) fail("a failed decode left a key");
    OSSL_DECODER_CTX_free(dc);
    return pkey;
}

Bytes encode(EVP_PKEY* pkey, const char* structure, int selection) {
    OSSL_ENCODER_CTX* ec = OSSL_ENCODER_CTX_new_for_pkey(pkey, selection, "DER", structure, nullptr);
    unsigned char* der = nullptr;
    std::size_t len = 0;
    if (ec == nullptr || OSSL_ENCODER_to_data(ec, &der, &len) != 1) fail("a decoded key does not encode");
    Bytes out(der, der + len);
    OPENSSL_clear_free(der, len);
    OSSL_ENCODER_CTX_free(ec);
    return out;
}

void through_openssl(const uint8_t* data, std::size_t len) {
    EVP_PKEY* pkey = decode(data, len, nullptr, 0);
    ERR_clear_error();
    if (pkey == nullptr) return;
    if (!EVP_PKEY_is_a(pkey, "tamok-sign-a") && !EVP_PKEY_is_a(pkey, "tamok-sign-b") &&
        !EVP_PKEY_is_a(pkey, "tamok-sign-c")) {
        EVP_PKEY_free(pkey);  // another algorithm's key, read by the default provider
        return;
    }
    const Bytes spki = encode(pkey, "SubjectPublicKeyInfo", EVP_PKEY_PUBLIC_KEY);
    EVP_PKEY* back = decode(spki.data(), spki.size(), "SubjectPublicKeyInfo", EVP_PKEY_PUBLIC_KEY);
    if (back == nullptr || EVP_PKEY_eq(back, pkey) != 1) fail("SubjectPublicKeyInfo round trip");
    EVP_PKEY_free(back);
    OSSL_ENCODER_CTX* ec = OSSL_ENCODER_CTX_new_for_pkey(pkey, EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo", nullptr);
    unsigned char* der = nullptr;
    std::size_t der_len = 0;
    if (ec != nullptr && OSSL_ENCODER_to_data(ec, &der, &der_len) == 1) {
        back = decode(der, der_len, "PrivateKeyInfo", EVP_PKEY_KEYPAIR);
        if (back == nullptr || EVP_PKEY_eq(back, pkey) != 1) fail("PrivateKeyInfo round trip");
        EVP_PKEY_free(back);
    }
    ERR_clear_error();
    OPENSSL_clear_free(der, der_len);
    OSSL_ENCODER_CTX_free(ec);
    EVP_PKEY_free(pkey);
}

void reason_left(Decoded verdict) {
    if (verdict == Decoded::bad && ERR_peek_error() == 0) fail("refused without a reason");
    if (verdict != Decoded::bad && ERR_peek_error() != 0) fail("an error left for input that was not refused");
    ERR_clear_error();
}

void direct(const uint8_t* data, std::size_t len, std::size_t alg, bool priv) {
    Key* k = key_new(nullptr, &kAlgorithmTable[alg]);
    if (k == nullptr) fail("key_new");
    const Decoded verdict = priv ? pki_decode(data, len, k) : spki_decode(data, len, k);
    reason_left(verdict);
    if (verdict == Decoded::key) {
        if (!k->has_pub || k->pk.size() != k->pk_bytes() || priv != k->has_seed) fail("a key read lacks parts");
        Bytes out;
        if (!priv) {
            if (!spki_der(*k, out) || out != Bytes(data, data + len)) fail("SubjectPublicKeyInfo does not write back");
        } else {
            if (!pki_der(*k, out)) fail("PrivateKeyInfo does not write");
            Key* again = key_new(nullptr, &kAlgorithmTable[alg]);
            if (pki_decode(out.data(), out.size(), again) != Decoded::key || again->pk != k->pk ||
                again->seed != k->seed) {
                fail("PrivateKeyInfo round trip");
            }
            key_free(again);
            // Input of the writer's length is the writer's form, but for
            // its version (byte 4: 1 in the OneAsymmetricKey form).
            if (len == out.size()) {
                for (std::size_t i = 0; i < len; ++i) {
                    if (i != 4 && data[i] != out[i]) fail("a PrivateKeyInfo of the written length differs from it");
                }
            }
            OPENSSL_cleanse(out.data(), out.size());
        }
    }
    key_free(k);
}

}  // namespace

// Loaded once; unloaded at exit, so that the leak check sees only what
// an input leaked.
OSSL_PROVIDER* g_tamok = nullptr;
OSSL_PROVIDER* g_default = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (OSSL_PROVIDER_add_builtin(nullptr, "tamok", OSSL_provider_init) != 1 ||
        (g_tamok = OSSL_PROVIDER_load(nullptr, "tamok")) == nullptr ||
        (g_default = OSSL_PROVIDER_load(nullptr, "default")) == nullptr) {
        fail("loading the providers");
    }
    std::atexit([] {
        OSSL_PROVIDER_unload(g_tamok);
        OSSL_PROVIDER_unload(g_default);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = in[0];
    const uint8_t* data = in + 1;
    const std::size_t len = size - 1;
    switch (mode % 3) {
        case 0: through_openssl(data, len); break;
        case 1: direct(data, len, (mode / 3u) % 3u, false); break;
        default: direct(data, len, (mode / 3u) % 3u, true); break;
    }
    return 0;
}
