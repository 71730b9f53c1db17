// SPDX-License-Identifier: Apache-2.0 OR MIT
// The run-time choice of set: one constant row per set, each naming the
// set's prefixed entries, so that every call is exactly the set's own.
#include "tamok/sign_any.h"

#include <algorithm>
#include <new>

#include "tamok/sign_a.h"
#include "tamok/sign_b.h"
#include "tamok/sign_c.h"

static_assert(TAMOK_SCHEME_MAX_PK_BYTES == std::max({TAMOK_A_PK_BYTES, TAMOK_B_PK_BYTES, TAMOK_C_PK_BYTES}));
static_assert(TAMOK_SCHEME_MAX_SK_BYTES == std::max({TAMOK_A_SK_BYTES, TAMOK_B_SK_BYTES, TAMOK_C_SK_BYTES}));
static_assert(TAMOK_SCHEME_MAX_SIG_BYTES == std::max({TAMOK_A_SIG_BYTES, TAMOK_B_SIG_BYTES, TAMOK_C_SIG_BYTES}));

struct tamok_scheme {
    const char* name;
    uint64_t pk_bytes;
    uint64_t sk_bytes;
    uint64_t sig_bytes;
    int32_t (*keygen_from_seed)(const uint8_t*, uint64_t, uint8_t*, uint64_t*, uint8_t*, uint64_t*);
    int32_t (*sign_with_rnd)(const uint8_t*, uint64_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*,
                             uint64_t*);
    int32_t (*verify)(const uint8_t*, uint64_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t);
    int32_t (*keygen)(uint8_t*, uint64_t*, uint8_t*, uint64_t*);
    int32_t (*sign)(const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t*);
    int32_t (*public_key_from_secret)(const uint8_t*, uint64_t, uint8_t*, uint64_t*);
    // Prepared keys and streams behind untyped handles: each row converts
    // them back to its own set's types.
    void* (*prepare_pk)(const uint8_t*, uint64_t);
    int32_t (*verify_prepared)(const void*, const uint8_t*, uint64_t, const uint8_t*, uint64_t);
    void (*free_prepared_pk)(void*);
    void* (*prepare_sk)(const uint8_t*, uint64_t);
    int32_t (*sign_prepared)(const void*, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t*);
    void (*free_prepared_sk)(void*);
    int32_t (*sign_init)(sig_stream*, const uint8_t*, uint64_t);
    int32_t (*verify_init)(sig_stream*, const uint8_t*, uint64_t);
    int32_t (*stream_update)(sig_stream*, const uint8_t*, uint64_t);
    int32_t (*sign_final)(sig_stream*, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t*);
    int32_t (*verify_final)(sig_stream*, const uint8_t*, uint64_t, const uint8_t*, uint64_t);
};

// A prepared key of the run-time interface: the set's own key and the row
// that made it, so that no entry hands one set's key to another set.
struct tamok_scheme_prepared_pk {
    const tamok_scheme* scheme;
    void* key;
};
struct tamok_scheme_prepared_sk {
    const tamok_scheme* scheme;
    void* key;
};

namespace {

// Every stream of every set has the layout of sig_stream.
#define TAMOK_ANY_ROW(UPPER, set)                                                                                  \
    tamok_scheme {                                                                                                 \
        #UPPER, TAMOK_##UPPER##_PK_BYTES, TAMOK_##UPPER##_SK_BYTES, TAMOK_##UPPER##_SIG_BYTES,                     \
            tamok_##set##_keygen_from_seed, tamok_##set##_sign_with_rnd, tamok_##set##_verify, tamok_##set##_keygen, \
            tamok_##set##_sign, tamok_##set##_public_key_from_secret,                                              \
            [](const uint8_t* pk, uint64_t len) -> void* { return tamok_##set##_prepare_pk(pk, len); },            \
            [](const void* k, const uint8_t* sn, uint64_t sn_len, const uint8_t* m, uint64_t m_len) {              \
                return tamok_##set##_verify_prepared(static_cast<const tamok_##set##_prepared_pk*>(k), sn, sn_len, \
                                                     m, m_len);                                                    \
            },                                                                                                     \
            [](void* k) { tamok_##set##_free_prepared_pk(static_cast<tamok_##set##_prepared_pk*>(k)); },           \
            [](const uint8_t* sk, uint64_t len) -> void* { return tamok_##set##_prepare_sk(sk, len); },            \
            [](const void* k, const uint8_t* m, uint64_t m_len, const uint8_t* rnd, uint64_t rnd_len, uint8_t* sn, \
               uint64_t* sn_len) {                                                                                 \
                return tamok_##set##_sign_prepared(static_cast<const tamok_##set##_prepared_sk*>(k), m, m_len, rnd, \
                                                   rnd_len, sn, sn_len);                                           \
            },                                                                                                     \
            [](void* k) { tamok_##set##_free_prepared_sk(static_cast<tamok_##set##_prepared_sk*>(k)); },           \
            [](sig_stream* st, const uint8_t* sk, uint64_t len) {                                                  \
                return tamok_##set##_sign_init(reinterpret_cast<tamok_##set##_stream*>(st), sk, len);              \
            },                                                                                                     \
            [](sig_stream* st, const uint8_t* pk, uint64_t len) {                                                  \
                return tamok_##set##_verify_init(reinterpret_cast<tamok_##set##_stream*>(st), pk, len);            \
            },                                                                                                     \
            [](sig_stream* st, const uint8_t* m, uint64_t len) {                                                   \
                return tamok_##set##_stream_update(reinterpret_cast<tamok_##set##_stream*>(st), m, len);           \
            },                                                                                                     \
            [](sig_stream* st, const uint8_t* sk, uint64_t sk_len, const uint8_t* rnd, uint64_t rnd_len,           \
               uint8_t* sn, uint64_t* sn_len) {                                                                    \
                return tamok_##set##_sign_final(reinterpret_cast<tamok_##set##_stream*>(st), sk, sk_len, rnd,      \
                                                rnd_len, sn, sn_len);                                              \
            },                                                                                                     \
            [](sig_stream* st, const uint8_t* pk, uint64_t pk_len, const uint8_t* sn, uint64_t sn_len) {           \
                return tamok_##set##_verify_final(reinterpret_cast<tamok_##set##_stream*>(st), pk, pk_len, sn,     \
                                                  sn_len);                                                         \
            },                                                                                                     \
    }

static_assert(sizeof(sig_stream) == sizeof(tamok_a_stream) && sizeof(sig_stream) == sizeof(tamok_b_stream) &&
              sizeof(sig_stream) == sizeof(tamok_c_stream));

constexpr tamok_scheme kSchemes[3] = {TAMOK_ANY_ROW(A, a), TAMOK_ANY_ROW(B, b), TAMOK_ANY_ROW(C, c)};

#undef TAMOK_ANY_ROW

template <class Handle>
Handle* wrap(const tamok_scheme* s, void* key, void (*free_key)(void*)) {
    if (key == nullptr) return nullptr;
    auto* h = new (std::nothrow) Handle{s, key};
    if (h == nullptr) free_key(key);
    return h;
}

}  // namespace

extern "C" {

const tamok_scheme* tamok_scheme_by_name(const char* name) {
    // Exactly one letter: "b" and "B" name set B, "B " or "BB" nothing.
    if (name == nullptr || name[0] == '\0' || name[1] != '\0') return nullptr;
    switch (name[0]) {
        case 'A': case 'a': return &kSchemes[0];
        case 'B': case 'b': return &kSchemes[1];
        case 'C': case 'c': return &kSchemes[2];
        default: return nullptr;
    }
}

const tamok_scheme* tamok_scheme_at(uint64_t index) { return index < 3 ? &kSchemes[index] : nullptr; }

const char* tamok_scheme_name(const tamok_scheme* s) { return s != nullptr ? s->name : nullptr; }
uint64_t tamok_scheme_pk_bytes(const tamok_scheme* s) { return s != nullptr ? s->pk_bytes : 0; }
uint64_t tamok_scheme_sk_bytes(const tamok_scheme* s) { return s != nullptr ? s->sk_bytes : 0; }
uint64_t tamok_scheme_sig_bytes(const tamok_scheme* s) { return s != nullptr ? s->sig_bytes : 0; }
uint64_t tamok_scheme_seed_bytes(const tamok_scheme* s) { return s != nullptr ? TAMOK_SIGN_SEED_BYTES : 0; }
uint64_t tamok_scheme_rnd_bytes(const tamok_scheme* s) { return s != nullptr ? TAMOK_SIGN_RND_BYTES : 0; }

int32_t tamok_scheme_keygen_from_seed(const tamok_scheme* s, const uint8_t* seed, uint64_t seed_len, uint8_t* pk,
                                      uint64_t* pk_len, uint8_t* sk, uint64_t* sk_len) {
    if (s == nullptr) return -1;
    return s->keygen_from_seed(seed, seed_len, pk, pk_len, sk, sk_len);
}

int32_t tamok_scheme_sign_with_rnd(const tamok_scheme* s, const uint8_t* sk, uint64_t sk_len, const uint8_t* m,
                                   uint64_t m_len, const uint8_t* rnd, uint64_t rnd_len, uint8_t* sn,
                                   uint64_t* sn_len) {
    if (s == nullptr) return -1;
    return s->sign_with_rnd(sk, sk_len, m, m_len, rnd, rnd_len, sn, sn_len);
}

int32_t tamok_scheme_verify(const tamok_scheme* s, const uint8_t* pk, uint64_t pk_len, const uint8_t* sn,
                            uint64_t sn_len, const uint8_t* m, uint64_t m_len) {
    if (s == nullptr) return -1;
    return s->verify(pk, pk_len, sn, sn_len, m, m_len);
}

int32_t tamok_scheme_keygen(const tamok_scheme* s, uint8_t* pk, uint64_t* pk_len, uint8_t* sk, uint64_t* sk_len) {
    if (s == nullptr) return -1;
    return s->keygen(pk, pk_len, sk, sk_len);
}

int32_t tamok_scheme_sign(const tamok_scheme* s, const uint8_t* sk, uint64_t sk_len, const uint8_t* m,
                          uint64_t m_len, uint8_t* sn, uint64_t* sn_len) {
    if (s == nullptr) return -1;
    return s->sign(sk, sk_len, m, m_len, sn, sn_len);
}

int32_t tamok_scheme_public_key_from_secret(const tamok_scheme* s, const uint8_t* sk, uint64_t sk_len, uint8_t* pk,
                                            uint64_t* pk_len) {
    if (s == nullptr) return -1;
    return s->public_key_from_secret(sk, sk_len, pk, pk_len);
}

tamok_scheme_prepared_pk* tamok_scheme_prepare_pk(const tamok_scheme* s, const uint8_t* pk, uint64_t pk_len) {
    if (s == nullptr) return nullptr;
    return wrap<tamok_scheme_prepared_pk>(s, s->prepare_pk(pk, pk_len), s->free_prepared_pk);
}

int32_t tamok_scheme_verify_prepared(const tamok_scheme* s, const tamok_scheme_prepared_pk* ppk, const uint8_t* sn,
                                     uint64_t sn_len, const uint8_t* m, uint64_t m_len) {
    if (s == nullptr || ppk == nullptr || ppk->scheme != s) return -1;
    return s->verify_prepared(ppk->key, sn, sn_len, m, m_len);
}

void tamok_scheme_free_prepared_pk(tamok_scheme_prepared_pk* ppk) {
    if (ppk == nullptr) return;
    ppk->scheme->free_prepared_pk(ppk->key);
    delete ppk;
}

tamok_scheme_prepared_sk* tamok_scheme_prepare_sk(const tamok_scheme* s, const uint8_t* sk, uint64_t sk_len) {
    if (s == nullptr) return nullptr;
    return wrap<tamok_scheme_prepared_sk>(s, s->prepare_sk(sk, sk_len), s->free_prepared_sk);
}

int32_t tamok_scheme_sign_prepared(const tamok_scheme* s, const tamok_scheme_prepared_sk* psk, const uint8_t* m,
                                   uint64_t m_len, const uint8_t* rnd, uint64_t rnd_len, uint8_t* sn,
                                   uint64_t* sn_len) {
    if (s == nullptr || psk == nullptr || psk->scheme != s) return -1;
    return s->sign_prepared(psk->key, m, m_len, rnd, rnd_len, sn, sn_len);
}

void tamok_scheme_free_prepared_sk(tamok_scheme_prepared_sk* psk) {
    if (psk == nullptr) return;
    psk->scheme->free_prepared_sk(psk->key);  // wipes the secret
    delete psk;
}

int32_t tamok_scheme_sign_init(const tamok_scheme* s, sig_stream* st, const uint8_t* sk, uint64_t sk_len) {
    if (s == nullptr) return -1;
    return s->sign_init(st, sk, sk_len);
}

int32_t tamok_scheme_verify_init(const tamok_scheme* s, sig_stream* st, const uint8_t* pk, uint64_t pk_len) {
    if (s == nullptr) return -1;
    return s->verify_init(st, pk, pk_len);
}

int32_t tamok_scheme_stream_update(const tamok_scheme* s, sig_stream* st, const uint8_t* m, uint64_t m_len) {
    if (s == nullptr) return -1;
    return s->stream_update(st, m, m_len);
}

int32_t tamok_scheme_sign_final(const tamok_scheme* s, sig_stream* st, const uint8_t* sk, uint64_t sk_len,
                                const uint8_t* rnd, uint64_t rnd_len, uint8_t* sn, uint64_t* sn_len) {
    if (s == nullptr) return -1;
    return s->sign_final(st, sk, sk_len, rnd, rnd_len, sn, sn_len);
}

int32_t tamok_scheme_verify_final(const tamok_scheme* s, sig_stream* st, const uint8_t* pk, uint64_t pk_len,
                                  const uint8_t* sn, uint64_t sn_len) {
    if (s == nullptr) return -1;
    return s->verify_final(st, pk, pk_len, sn, sn_len);
}

}  // extern "C"
