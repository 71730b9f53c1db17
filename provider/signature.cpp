// SPDX-License-Identifier: Apache-2.0 OR MIT
// Signatures of whole messages. EVP_DigestSign* / EVP_DigestVerify* stream
// the message through the library's streams (no copy of it is kept), and
// the one-shot entries (EVP_DigestSign, EVP_PKEY_sign, X.509 signing) sign
// it in one call. No digest: the scheme hashes the message itself, so a
// digest name other than none is refused. Each signature takes 64 bytes of
// randomness from the DRBG of the provider's library context.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>

#include "provider/prov.h"

namespace tamok::prov {
namespace {

enum class Op { none, sign, verify };

// A DigestSign/DigestVerify context starts its stream with the first
// piece of the message: the one-shot entries, which sign or verify the whole
// message in one call, then never pay for the stream's start (the digest of
// the public key, which the one-shot call computes itself).
enum class Stream { none, pending, open };

struct SigCtx {
    ProvCtx* prov = nullptr;
    Key* key = nullptr;
    Op op = Op::none;
    Stream stream = Stream::none;
    sig_stream st{};
};

SigCtx* ctx_of(void* p) { return static_cast<SigCtx*>(p); }

void release(SigCtx* c) {
    OPENSSL_cleanse(&c->st, sizeof c->st);
    c->stream = Stream::none;
    key_free(c->key);
    c->key = nullptr;
    c->op = Op::none;
}

void* sig_newctx(void* provctx, const char*) {
    SigCtx* c = new (std::nothrow) SigCtx;
    if (c == nullptr) return nullptr;
    c->prov = static_cast<ProvCtx*>(provctx);
    return c;
}

void sig_freectx(void* ctx) {
    if (ctx == nullptr) return;
    release(ctx_of(ctx));
    delete ctx_of(ctx);
}

// A copy with its own reference to the key and its own copy of the stream
// (EVP_DigestSignFinal finishes a copy and keeps the original).
void* sig_dupctx(void* ctx) {
    const SigCtx* c = ctx_of(ctx);
    SigCtx* d = new (std::nothrow) SigCtx;
    if (d == nullptr) return nullptr;
    d->prov = c->prov;
    d->op = c->op;
    d->stream = c->stream;
    d->st = c->st;
    d->key = c->key;
    if (d->key != nullptr) key_up_ref(d->key);
    return d;
}

bool digest_is_none(const Key* k, const char* mdname) {
    if (mdname == nullptr || mdname[0] == '\0' || OPENSSL_strcasecmp(mdname, "UNDEF") == 0) return true;
    TAMOK_PROV_ERR(PROV_R_DIGEST_NOT_ALLOWED, "%s signs the message itself: no digest, not %s",
                   k != nullptr ? k->alg->name : "tamok-sign", mdname);
    return false;
}

int set_params(SigCtx* c, const OSSL_PARAM params[]) {
    const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_SIGNATURE_PARAM_DIGEST);
    if (p != nullptr) {
        const char* md = nullptr;
        if (!OSSL_PARAM_get_utf8_string_ptr(p, &md) || !digest_is_none(c->key, md)) return 0;
    }
    return 1;
}

// Takes the key for op: a secret key to sign, a public key to verify.
bool begin(SigCtx* c, void* provkey, Op op, const OSSL_PARAM params[]) {
    Key* k = static_cast<Key*>(provkey);
    if (k == nullptr) {
        TAMOK_PROV_ERR(PROV_R_NO_KEY_SET, "tamok-sign: no key");
        return false;
    }
    if (op == Op::sign && !k->has_priv) {
        TAMOK_PROV_ERR(PROV_R_NOT_A_PRIVATE_KEY, "%s: signing needs the secret key", k->alg->name);
        return false;
    }
    if (op == Op::verify && !k->has_pub) {
        TAMOK_PROV_ERR(PROV_R_NOT_A_PUBLIC_KEY, "%s: verifying needs the public key", k->alg->name);
        return false;
    }
    release(c);
    key_up_ref(k);
    c->key = k;
    c->op = op;
    return set_params(c, params) == 1;
}

int sig_sign_init(void* ctx, void* provkey, const OSSL_PARAM params[]) {
    return begin(ctx_of(ctx), provkey, Op::sign, params) ? 1 : 0;
}
int sig_verify_init(void* ctx, void* provkey, const OSSL_PARAM params[]) {
    return begin(ctx_of(ctx), provkey, Op::verify, params) ? 1 : 0;
}

// The signature of the whole message m (m_len bytes), or of the stream.
int sign_into(SigCtx* c, unsigned char* sig, std::size_t* siglen, std::size_t sigsize, const uint8_t* m,
              std::size_t m_len, bool from_stream) {
    const Key* k = c->key;
    if (c->op != Op::sign || k == nullptr) {
        TAMOK_PROV_ERR(PROV_R_NO_KEY_SET, "tamok-sign: not initialised for signing");
        return 0;
    }
    if (sig == nullptr) {
        *siglen = k->sig_bytes();
        return 1;
    }
    if (sigsize < k->sig_bytes()) {
        TAMOK_PROV_ERR(PROV_R_INVALID_SIGNATURE_SIZE, "%s: a signature takes %zu bytes, the buffer %zu", k->alg->name,
                       k->sig_bytes(), sigsize);
        return 0;
    }
    std::array<uint8_t, TAMOK_SIGN_RND_BYTES> rnd{};
    if (!random_bytes(c->prov, rnd.data(), rnd.size())) return 0;
    uint64_t len = k->sig_bytes();
    const tamok_scheme* s = k->alg->scheme();
    const int32_t rc = from_stream
                           ? tamok_scheme_sign_final(s, &c->st, k->sk, k->sk_bytes(), rnd.data(), rnd.size(), sig, &len)
                           : tamok_scheme_sign_with_rnd(s, k->sk, k->sk_bytes(), m, m_len, rnd.data(), rnd.size(), sig,
                                                        &len);
    OPENSSL_cleanse(rnd.data(), rnd.size());
    if (from_stream) c->stream = Stream::none;
    if (rc != 0) {
        TAMOK_PROV_ERR(PROV_R_FAILED_TO_SIGN, "%s: signing failed", k->alg->name);
        return 0;
    }
    *siglen = static_cast<std::size_t>(len);
    return 1;
}

int sig_sign(void* ctx, unsigned char* sig, std::size_t* siglen, std::size_t sigsize, const unsigned char* tbs,
             std::size_t tbslen) {
    return sign_into(ctx_of(ctx), sig, siglen, sigsize, tbs, tbslen, false);
}

int sig_verify(void* ctx, const unsigned char* sig, std::size_t siglen, const unsigned char* tbs, std::size_t tbslen) {
    const SigCtx* c = ctx_of(ctx);
    if (c->op != Op::verify || c->key == nullptr) return 0;
    const Key* k = c->key;
    const tamok_scheme* s = k->alg->scheme();
    // A key verifies many signatures (a certificate chain, a server's
    // peers): its public key is prepared once.
    const tamok_scheme_prepared_pk* ppk = key_prepared_pk(*k);
    const int32_t rc = ppk != nullptr ? tamok_scheme_verify_prepared(s, ppk, sig, siglen, tbs, tbslen)
                                      : tamok_scheme_verify(s, k->pk.data(), k->pk.size(), sig, siglen, tbs, tbslen);
    return rc == 0 ? 1 : 0;
}

int digest_init(SigCtx* c, const char* mdname, void* provkey, const OSSL_PARAM params[], Op op) {
    if (!begin(c, provkey, op, params) || !digest_is_none(c->key, mdname)) return 0;
    c->stream = Stream::pending;
    return 1;
}

// Opens a pending stream; true when the stream is open.
bool open_stream(SigCtx* c) {
    if (c->stream == Stream::open) return true;
    if (c->stream != Stream::pending || c->key == nullptr) return false;
    const Key* k = c->key;
    const tamok_scheme* s = k->alg->scheme();
    const int32_t rc = c->op == Op::sign ? tamok_scheme_sign_init(s, &c->st, k->sk, k->sk_bytes())
                                         : tamok_scheme_verify_init(s, &c->st, k->pk.data(), k->pk.size());
    if (rc != 0) {
        TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "%s: the key does not start a stream", k->alg->name);
        c->stream = Stream::none;
        return false;
    }
    c->stream = Stream::open;
    return true;
}

int sig_digest_sign_init(void* ctx, const char* mdname, void* provkey, const OSSL_PARAM params[]) {
    return digest_init(ctx_of(ctx), mdname, provkey, params, Op::sign);
}
int sig_digest_verify_init(void* ctx, const char* mdname, void* provkey, const OSSL_PARAM params[]) {
    return digest_init(ctx_of(ctx), mdname, provkey, params, Op::verify);
}

int sig_digest_update(void* ctx, const unsigned char* data, std::size_t len) {
    SigCtx* c = ctx_of(ctx);
    if (!open_stream(c)) return 0;
    if (tamok_scheme_stream_update(c->key->alg->scheme(), &c->st, data, len) != 0) {
        TAMOK_PROV_ERR(PROV_R_INVALID_INPUT_LENGTH, "%s: the message is too long for a stream", c->key->alg->name);
        return 0;
    }
    return 1;
}

int sig_digest_sign_final(void* ctx, unsigned char* sig, std::size_t* siglen, std::size_t sigsize) {
    SigCtx* c = ctx_of(ctx);
    if (sig != nullptr && !open_stream(c)) {
        TAMOK_PROV_ERR(PROV_R_NO_KEY_SET, "tamok-sign: no message stream to sign");
        return 0;
    }
    return sign_into(c, sig, siglen, sigsize, nullptr, 0, true);
}

int sig_digest_verify_final(void* ctx, const unsigned char* sig, std::size_t siglen) {
    SigCtx* c = ctx_of(ctx);
    if (c->op != Op::verify || !open_stream(c)) return 0;
    const Key* k = c->key;
    c->stream = Stream::none;
    return tamok_scheme_verify_final(k->alg->scheme(), &c->st, k->pk.data(), k->pk.size(), sig, siglen) == 0 ? 1 : 0;
}

// The one-shot forms: the message is at hand, so no stream is opened.
int sig_digest_sign(void* ctx, unsigned char* sig, std::size_t* siglen, std::size_t sigsize, const unsigned char* tbs,
                    std::size_t tbslen) {
    return sign_into(ctx_of(ctx), sig, siglen, sigsize, tbs, tbslen, false);
}
int sig_digest_verify(void* ctx, const unsigned char* sig, std::size_t siglen, const unsigned char* tbs,
                      std::size_t tbslen) {
    return sig_verify(ctx, sig, siglen, tbs, tbslen);
}

// The AlgorithmIdentifier of the signature (the set's OID, no parameters),
// which X.509 signing writes into certificates and requests.
int sig_get_ctx_params(void* ctx, OSSL_PARAM params[]) {
    const SigCtx* c = ctx_of(ctx);
    OSSL_PARAM* p = OSSL_PARAM_locate(params, OSSL_SIGNATURE_PARAM_ALGORITHM_ID);
    if (p != nullptr) {
        if (c->key == nullptr) return 0;
        const std::vector<uint8_t>& aid = c->key->alg->algorithm_id_der();
        if (!OSSL_PARAM_set_octet_string(p, aid.data(), aid.size())) return 0;
    }
    return 1;
}

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_ALGORITHM_ID, nullptr, 0),
    OSSL_PARAM_END,
};
const OSSL_PARAM* sig_gettable_ctx_params(void*, void*) { return kGettable; }

int sig_set_ctx_params(void* ctx, const OSSL_PARAM params[]) { return set_params(ctx_of(ctx), params); }
const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_utf8_string(OSSL_SIGNATURE_PARAM_DIGEST, nullptr, 0),
    OSSL_PARAM_END,
};
const OSSL_PARAM* sig_settable_ctx_params(void*, void*) { return kSettable; }

const OSSL_DISPATCH kSignature[] = {
    {OSSL_FUNC_SIGNATURE_NEWCTX, fn(&sig_newctx)},
    {OSSL_FUNC_SIGNATURE_FREECTX, fn(&sig_freectx)},
    {OSSL_FUNC_SIGNATURE_DUPCTX, fn(&sig_dupctx)},
    {OSSL_FUNC_SIGNATURE_SIGN_INIT, fn(&sig_sign_init)},
    {OSSL_FUNC_SIGNATURE_SIGN, fn(&sig_sign)},
    {OSSL_FUNC_SIGNATURE_VERIFY_INIT, fn(&sig_verify_init)},
    {OSSL_FUNC_SIGNATURE_VERIFY, fn(&sig_verify)},
    {OSSL_FUNC_SIGNATURE_DIGEST_SIGN_INIT, fn(&sig_digest_sign_init)},
    {OSSL_FUNC_SIGNATURE_DIGEST_SIGN_UPDATE, fn(&sig_digest_update)},
    {OSSL_FUNC_SIGNATURE_DIGEST_SIGN_FINAL, fn(&sig_digest_sign_final)},
    {OSSL_FUNC_SIGNATURE_DIGEST_SIGN, fn(&sig_digest_sign)},
    {OSSL_FUNC_SIGNATURE_DIGEST_VERIFY_INIT, fn(&sig_digest_verify_init)},
    {OSSL_FUNC_SIGNATURE_DIGEST_VERIFY_UPDATE, fn(&sig_digest_update)},
    {OSSL_FUNC_SIGNATURE_DIGEST_VERIFY_FINAL, fn(&sig_digest_verify_final)},
    {OSSL_FUNC_SIGNATURE_DIGEST_VERIFY, fn(&sig_digest_verify)},
    {OSSL_FUNC_SIGNATURE_GET_CTX_PARAMS, fn(&sig_get_ctx_params)},
    {OSSL_FUNC_SIGNATURE_GETTABLE_CTX_PARAMS, fn(&sig_gettable_ctx_params)},
    {OSSL_FUNC_SIGNATURE_SET_CTX_PARAMS, fn(&sig_set_ctx_params)},
    {OSSL_FUNC_SIGNATURE_SETTABLE_CTX_PARAMS, fn(&sig_settable_ctx_params)},
    {0, nullptr},
};

}  // namespace

// One implementation serves all three sets: the key names its set.
const std::array<const OSSL_DISPATCH*, kAlgorithms> kSignatureFunctions{kSignature, kSignature, kSignature};

}  // namespace tamok::prov
