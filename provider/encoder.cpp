// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encoders: SubjectPublicKeyInfo, PKCS#8 PrivateKeyInfo and (through
// OpenSSL's PKCS#8 encryption, under the cipher and passphrase the caller
// set) EncryptedPrivateKeyInfo, each as DER and PEM; and the text of
// `openssl pkey -text`. A PrivateKeyInfo asked for with a cipher is
// written encrypted, as OpenSSL's own encoders do.
#include <openssl/bio.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "provider/prov.h"

namespace tamok::prov {
namespace {

// Writes a key to an OpenSSL output BIO in one of the forms Kind names. Each pair of parameter set
// and Kind gets its own dispatch table, and encoder_entries lists those tables with the property
// strings OpenSSL selects them by. A call runs through enc_newctx, perhaps enc_set_ctx_params,
// then enc_encode, which picks the writer for its Kind. The cipher and cipher_intent in EncCtx are
// the only state kept between these calls, so a cipher has to be set before the encode it should
// affect. The key is only read here, except for one built by enc_import_object, which
// enc_free_object releases.
enum class Kind { spki_der, spki_pem, pki_der, pki_pem, epki_der, epki_pem, text };

struct EncCtx {
    ProvCtx* prov = nullptr;
    // Owned by the context: fetched in enc_set_ctx_params, and released there when replaced or in
    // enc_freectx at the end.
    EVP_CIPHER* cipher = nullptr;
    // True once a non-empty cipher name was given, even if the fetch then failed. A later
    // PrivateKeyInfo encode therefore ends in the error of write_epki and does not write the key
    // in clear.
    bool cipher_intent = false;
};

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The bytes of a DER buffer that holds a seed are wiped when it goes.
struct Wiped {
    std::vector<uint8_t> v;
    // Runs on every way out of the scope, so early returns in the writers need no cleanup of their
    // own.
    ~Wiped() { OPENSSL_cleanse(v.data(), v.size()); }
};

void* enc_newctx(void* provctx) {
    // EncCtx has default member values, so it is made with new and must go through delete in
    // enc_freectx, not OPENSSL_free.
    EncCtx* c = new (std::nothrow) EncCtx;
    if (c != nullptr) c->prov = static_cast<ProvCtx*>(provctx);
    return c;
}

void enc_freectx(void* ctx) {
    EncCtx* c = static_cast<EncCtx*>(ctx);
    if (c == nullptr) return;
    EVP_CIPHER_free(c->cipher);
    delete c;
}

// The cipher of an encrypted private key (none: the empty name or none given).
int enc_set_ctx_params(void* ctx, const OSSL_PARAM params[]) {
    EncCtx* c = static_cast<EncCtx*>(ctx);
    const OSSL_PARAM* cp = OSSL_PARAM_locate_const(params, OSSL_ENCODER_PARAM_CIPHER);
    // Without a cipher parameter an earlier choice stays in force, and properties given alone are
    // ignored.
    if (cp == nullptr) return 1;
    const char* name = nullptr;
    const char* props = nullptr;
    const OSSL_PARAM* pp = OSSL_PARAM_locate_const(params, OSSL_ENCODER_PARAM_PROPERTIES);
    // Both strings are read before the context changes, so a parameter of the wrong type leaves
    // the old cipher in place.
    if (!OSSL_PARAM_get_utf8_string_ptr(cp, &name) ||
        (pp != nullptr && !OSSL_PARAM_get_utf8_string_ptr(pp, &props))) {
        return 0;
    }
    EVP_CIPHER_free(c->cipher);
    c->cipher = nullptr;
    // An empty name clears the choice: PrivateKeyInfo is then written unencrypted, while the
    // EncryptedPrivateKeyInfo kinds fail for want of a cipher.
    c->cipher_intent = name != nullptr && name[0] != '\0';
    if (c->cipher_intent) {
        c->cipher = EVP_CIPHER_fetch(c->prov->libctx, name, props);
        if (c->cipher == nullptr) {
            TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "tamok-sign: no cipher %s to encrypt the private key", name);
            return 0;
        }
    }
    return 1;
}

const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_utf8_string(OSSL_ENCODER_PARAM_CIPHER, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_ENCODER_PARAM_PROPERTIES, nullptr, 0),
    OSSL_PARAM_END,
};
const OSSL_PARAM* enc_settable_ctx_params(void*) { return kSettable; }

// As OpenSSL's encoders: a key encoder answers for the most significant
// part of the selection (private, then public); text prints either.
template <Kind K>
int enc_does_selection(void*, int selection) {
    // Either bit is enough for text; write_text later decides which half it prints.
    if (K == Kind::text) return (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0;
    // The private bit is tested first and settles the answer. For a key pair selection, which has
    // both bits, the PrivateKeyInfo and EncryptedPrivateKeyInfo kinds answer 1 and the
    // SubjectPublicKeyInfo kinds 0; with the public bit alone it is the other way round.
    if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0) {
        return K != Kind::spki_der && K != Kind::spki_pem;
    }
    if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) return K == Kind::spki_der || K == Kind::spki_pem;
    return 0;
}

bool write_all(BIO* out, const std::vector<uint8_t>& der) {
    // A short write counts as failure: the rest is not retried.
    return BIO_write(out, der.data(), static_cast<int>(der.size())) == static_cast<int>(der.size());
}

bool write_pem(BIO* out, const char* label, const std::vector<uint8_t>& der) {
    return PEM_write_bio(out, label, "", der.data(), static_cast<long>(der.size())) > 0;
}

// EncryptedPrivateKeyInfo: the PrivateKeyInfo encrypted by OpenSSL's
// PKCS#8 code (PBES2 with its default KDF) under the caller's passphrase.
bool write_epki(EncCtx* c, BIO* out, const Key& k, bool pem, OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg) {
    // Reached with a null cipher when none was set or when its fetch failed. Both checks come
    // before the private key is serialised, so no secret bytes are produced for a call that cannot
    // succeed.
    if (c->cipher == nullptr) {
        TAMOK_PROV_ERR(PROV_R_MISSING_KEY, "%s: no cipher set for the encrypted private key", k.alg->name);
        return false;
    }
    if (cb == nullptr) {
        TAMOK_PROV_ERR(PROV_R_MISSING_KEY, "%s: no passphrase for the encrypted private key", k.alg->name);
        return false;
    }
    Wiped der;
    if (!pki_der(k, der.v)) return false;
    // d2i moves the pointer it is given past what it parsed, so it gets a copy and der.v keeps its
    // own start.
    const unsigned char* p = der.v.data();
    PKCS8_PRIV_KEY_INFO* p8 = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.v.size()));
    if (p8 == nullptr) return false;
    char pass[1024];
    std::size_t pass_len = 0;
    const OSSL_PARAM no_params[] = {OSSL_PARAM_END};
    X509_SIG* epki = nullptr;
    // The callback fills at most sizeof pass bytes and reports the length in pass_len, which is
    // what the encryption uses; no terminating zero is relied on. Any result but 1 leaves epki
    // null and ends in the common failure return below.
    if (cb(pass, sizeof pass, &pass_len, no_params, cbarg) == 1) {
        // The -1 selects PBES2 with the given cipher; the null salt and zero iteration count ask
        // OpenSSL for a random salt and its default count.
        epki = PKCS8_encrypt_ex(-1, c->cipher, pass, static_cast<int>(pass_len), nullptr, 0, 0, p8, c->prov->libctx,
                                nullptr);
    } else {
        TAMOK_PROV_ERR(PROV_R_MISSING_KEY, "%s: no passphrase for the encrypted private key", k.alg->name);
    }
    // Wiped before epki is checked, so the passphrase leaves the stack buffer on success and
    // failure alike.
    OPENSSL_cleanse(pass, sizeof pass);
    PKCS8_PRIV_KEY_INFO_free(p8);
    if (epki == nullptr) return false;
    const bool ok = pem ? PEM_write_bio_PKCS8(out, epki) > 0 : i2d_PKCS8_bio(out, epki) > 0;
    X509_SIG_free(epki);
    return ok;
}

// Bytes as OpenSSL's text forms print them: 15 a line, indented by 4.
bool print_hex(BIO* out, const char* label, const uint8_t* b, std::size_t n) {
    if (BIO_printf(out, "%s:", label) <= 0) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The break comes before bytes 0, 15, 30 and so on. With n = 16 the first line holds 15
        // bytes and ends in a colon, and the second holds the last byte without one. With n = 0
        // only the label and a newline are printed.
        if (i % 15 == 0 && BIO_printf(out, "\n    ") <= 0) return false;
        if (BIO_printf(out, "%02x%s", b[i], i + 1 < n ? ":" : "") <= 0) return false;
    }
    return BIO_printf(out, "\n") > 0;
}

bool write_text(BIO* out, const Key& k, int selection) {
    // The private bit wins when both are set, and the public key is then printed as well, after
    // the secret part.
    const bool priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
    if (priv ? !k.has_priv : !k.has_pub) {
        TAMOK_PROV_ERR(priv ? PROV_R_NOT_A_PRIVATE_KEY : PROV_R_NOT_A_PUBLIC_KEY, "%s: no %s key to print",
                       k.alg->name, priv ? "private" : "public");
        return false;
    }
    std::string id;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const uint8_t b : key_id(k)) {
        // High half first: the byte 0x3A adds "3" and then "A".
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    if (BIO_printf(out, "%s %s:\nset: %s\nkey id: %s\n", k.alg->name, priv ? "Private-Key" : "Public-Key",
                   tamok_scheme_name(k.alg->scheme()), id.c_str()) <= 0) {
        return false;
    }
    if (priv) {
        // The seed is preferred because the whole key can be generated from it again; the expanded
        // secret key is printed only when no seed is known.
        const bool ok = k.has_seed ? print_hex(out, "seed", k.seed.data(), k.seed.size())
                                   : print_hex(out, "priv", k.sk, k.sk_bytes());
        if (!ok) return false;
    }
    return print_hex(out, "pub", k.pk.data(), k.pk.size());
}

template <Kind K>
int enc_encode(void* ctx, OSSL_CORE_BIO* cout, const void* obj_raw, const OSSL_PARAM[], int selection,
               OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg) {
    EncCtx* c = static_cast<EncCtx*>(ctx);
    const Key* k = static_cast<const Key*>(obj_raw);
    if (k == nullptr) {
        TAMOK_PROV_ERR(PROV_R_NO_KEY_SET, "tamok-sign: no key to encode");
        return 0;
    }
    // Wraps the core BIO for the BIO_* calls; the wrapper is freed on each return.
    BioPtr out(BIO_new_from_core_bio(c->prov->libctx, cout));
    if (!out) return 0;
    bool ok = false;
    // K is a template argument, so each instantiation only ever takes one of these cases.
    switch (K) {
        case Kind::spki_der:
        case Kind::spki_pem: {
            std::vector<uint8_t> der;
            ok = spki_der(*k, der) && (K == Kind::spki_der ? write_all(out.get(), der)
                                                            : write_pem(out.get(), "PUBLIC KEY", der));
            break;
        }
        case Kind::pki_der:
        case Kind::pki_pem:
            // The same writer serves both routes: pki_pem with a cipher set gives the output
            // epki_pem would, under the label ENCRYPTED PRIVATE KEY.
            if (c->cipher_intent) {
                ok = write_epki(c, out.get(), *k, K == Kind::pki_pem, cb, cbarg);
            } else {
                Wiped der;
                ok = pki_der(*k, der.v) && (K == Kind::pki_der ? write_all(out.get(), der.v)
                                                                : write_pem(out.get(), "PRIVATE KEY", der.v));
            }
            break;
        case Kind::epki_der:
        case Kind::epki_pem:
            ok = write_epki(c, out.get(), *k, K == Kind::epki_pem, cb, cbarg);
            break;
        case Kind::text:
            ok = write_text(out.get(), *k, selection);
            break;
    }
    return ok ? 1 : 0;
}

// For a key held by another provider's key management: imported here first.
template <std::size_t A>
void* enc_import_object(void* ctx, int selection, const OSSL_PARAM params[]) {
    const EncCtx* c = static_cast<const EncCtx*>(ctx);
    Key* k = key_new(c->prov, &kAlgorithmTable[A]);
    // An import that fails may have filled part of the key, so the whole object is dropped. On
    // success the caller owns the reference and gives it back through enc_free_object.
    if (k != nullptr && key_import(k, selection, params) != 1) {
        key_free(k);
        return nullptr;
    }
    return k;
}

void enc_free_object(void* obj) { key_free(static_cast<Key*>(obj)); }

// Only the import function depends on the set A; encoding takes the set from the key itself. The
// zero entry ends the table.
template <std::size_t A, Kind K>
const OSSL_DISPATCH kEncoder[] = {
    {OSSL_FUNC_ENCODER_NEWCTX, fn(&enc_newctx)},
    {OSSL_FUNC_ENCODER_FREECTX, fn(&enc_freectx)},
    {OSSL_FUNC_ENCODER_SET_CTX_PARAMS, fn(&enc_set_ctx_params)},
    {OSSL_FUNC_ENCODER_SETTABLE_CTX_PARAMS, fn(&enc_settable_ctx_params)},
    {OSSL_FUNC_ENCODER_DOES_SELECTION, fn(&enc_does_selection<K>)},
    {OSSL_FUNC_ENCODER_ENCODE, fn(&enc_encode<K>)},
    {OSSL_FUNC_ENCODER_IMPORT_OBJECT, fn(&enc_import_object<A>)},
    {OSSL_FUNC_ENCODER_FREE_OBJECT, fn(&enc_free_object)},
    {0, nullptr},
};

// The output and structure in each string must agree with the Kind beside it, since OpenSSL
// chooses by the string and the Kind decides what is written.
template <std::size_t A>
void add_encoders(std::vector<CodecEntry>& v) {
    v.push_back({A, "provider=tamok,output=der,structure=SubjectPublicKeyInfo", kEncoder<A, Kind::spki_der>});
    v.push_back({A, "provider=tamok,output=pem,structure=SubjectPublicKeyInfo", kEncoder<A, Kind::spki_pem>});
    v.push_back({A, "provider=tamok,output=der,structure=PrivateKeyInfo", kEncoder<A, Kind::pki_der>});
    v.push_back({A, "provider=tamok,output=pem,structure=PrivateKeyInfo", kEncoder<A, Kind::pki_pem>});
    v.push_back({A, "provider=tamok,output=der,structure=EncryptedPrivateKeyInfo", kEncoder<A, Kind::epki_der>});
    v.push_back({A, "provider=tamok,output=pem,structure=EncryptedPrivateKeyInfo", kEncoder<A, Kind::epki_pem>});
    v.push_back({A, "provider=tamok,output=text", kEncoder<A, Kind::text>});
}

}  // namespace

const std::vector<CodecEntry>& encoder_entries() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<CodecEntry> entries =
        entries_of([](auto alg, std::vector<CodecEntry>& v) { add_encoders<decltype(alg)::value>(v); });
    return entries;
}

}  // namespace tamok::prov
