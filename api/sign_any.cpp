// SPDX-License-Identifier: Apache-2.0 OR MIT
// The run-time choice of set: one constant row per set, each holding the
// set's own entries, so that every call is exactly the set's own.
#include "tamok/sign_any.h"

#include <algorithm>
#include <new>

#include "api/c_names.h"
#include "tamok/sign_a.h"
#include "tamok/sign_b.h"
#include "tamok/sign_c.h"
#include "tamok/sign_sets.hpp"

// Lets a program choose the set at run time. A lookup by letter or index yields a constant row of
// sizes and function pointers, and the entry points refuse a null row, then call through it.
// Prepared keys are wrapped together with the row that made them, which the prepared calls compare
// and the free calls use. This layer keeps no such record for streams, so the caller must pass the
// same row to init, update and final.
static_assert(TAMOK_SCHEME_MAX_PK_BYTES == std::max({TAMOK_A_PK_BYTES, TAMOK_B_PK_BYTES, TAMOK_C_PK_BYTES}));
// Equality, not just an upper bound: a buffer of the maximum size fits each of the three sets, and
// the constant cannot stay too large if the biggest set shrinks.
static_assert(TAMOK_SCHEME_MAX_SK_BYTES == std::max({TAMOK_A_SK_BYTES, TAMOK_B_SK_BYTES, TAMOK_C_SK_BYTES}));
static_assert(TAMOK_SCHEME_MAX_SIG_BYTES == std::max({TAMOK_A_SIG_BYTES, TAMOK_B_SIG_BYTES, TAMOK_C_SIG_BYTES}));

// A set's row: its name and sizes, and every entry of <tamok/sign_entries.h>
// with prepared keys behind untyped handles (each row converts them back to
// its own set's types) and streams as sig_stream.
#define TAMOK_ANY_FIELD_(ret, name, params, args) ret(*name) params;
// Rows fill this struct by position. The three sizes share one type, so exchanging two of them
// here but not in the row macro would still compile and report wrong lengths.
struct tamok_scheme {
    const char* name;
    uint64_t pk_bytes;
    uint64_t sk_bytes;
    uint64_t sig_bytes;
    // The fields and the row's initialisers expand from the same list, which keeps every pointer
    // in step with its function when an entry is added or moved.
    TAMOK_SIGN_ENTRIES(TAMOK_ANY_FIELD_, void, void, sig_stream)
};
#undef TAMOK_ANY_FIELD_

// A prepared key of the run-time interface: the set's own key and the row
// that made it, so that no entry hands one set's key to another set.
struct tamok_scheme_prepared_pk {
    // Compared by address, which suffices because each set has exactly one row.
    const tamok_scheme* scheme;
    // Owned by this wrapper and released through the free entry of the row above. Being untyped,
    // it must only reach functions of that row.
    void* key;
};
struct tamok_scheme_prepared_sk {
    const tamok_scheme* scheme;
    void* key;
};

// Every stream of every set has the layout of sig_stream.
static_assert(sizeof(sig_stream) == sizeof(tamok_a_stream) && sizeof(sig_stream) == sizeof(tamok_b_stream) &&
              sizeof(sig_stream) == sizeof(tamok_c_stream));

// The row of the set of namespace ns: each entry forwards to the set's
// tamok::ns::sig_NAME, found by lookup from inside that namespace.
#define TAMOK_ANY_ENTRY_(ret, name, params, args) \
    [] params -> ret { return ::tamok::c_api::forward<ret>(&sig_##name) args; },
// The lambdas capture nothing, so they convert to the plain function pointers of the row. Each row
// sits in its set's namespace, so three objects named kScheme can coexist. For A, the macro yields
// the name "A" and reads TAMOK_A_PK_BYTES.
#define TAMOK_ANY_ROW_(ns, UPPER)                                                                    \
    namespace tamok::ns {                                                                            \
    namespace {                                                                                      \
    constexpr tamok_scheme kScheme = {#UPPER, TAMOK_##UPPER##_PK_BYTES, TAMOK_##UPPER##_SK_BYTES,    \
                                      TAMOK_##UPPER##_SIG_BYTES,                                     \
                                      TAMOK_SIGN_ENTRIES(TAMOK_ANY_ENTRY_, void, void, sig_stream)}; \
    }                                                                                                \
    }
TAMOK_ANY_ROW_(set_a, A)
TAMOK_ANY_ROW_(set_b, B)
TAMOK_ANY_ROW_(set_c, C)
#undef TAMOK_ANY_ROW_
#undef TAMOK_ANY_ENTRY_

namespace {

// The order is visible to callers as the index of tamok_scheme_at, and the lookup by name relies
// on it too: 0 is A, 1 is B, 2 is C.
constexpr const tamok_scheme* kSchemes[3] = {&tamok::set_a::kScheme, &tamok::set_b::kScheme, &tamok::set_c::kScheme};

// Takes ownership of key: it ends up in the returned handle or is freed here, so the prepare
// functions have nothing to clean up.
template <class Handle>
Handle* wrap(const tamok_scheme* s, void* key, void (*free_key)(void*)) {
    if (key == nullptr) return nullptr;
    // The nothrow form turns a failed allocation into a null result, so no exception leaves
    // through the C interface.
    auto* h = new (std::nothrow) Handle{s, key};
    // Without this the set's key would leak, as no handle exists through which the caller could
    // free it.
    if (h == nullptr) free_key(key);
    return h;
}

}  // namespace

extern "C" {

// The tests run left to right, so name[1] is read only once name[0] is known not to be the
// terminator.
const tamok_scheme* tamok_scheme_by_name(const char* name) {
    // Exactly one letter: "b" and "B" name set B, "B " or "BB" nothing.
    if (name == nullptr || name[0] == '\0' || name[1] != '\0') return nullptr;
    switch (name[0]) {
        case 'A': case 'a': return kSchemes[0];
        case 'B': case 'b': return kSchemes[1];
        case 'C': case 'c': return kSchemes[2];
        default: return nullptr;
    }
}

// Callers can list the sets by counting up from 0 until null comes back.
const tamok_scheme* tamok_scheme_at(uint64_t index) { return index < 3 ? kSchemes[index] : nullptr; }

// The string belongs to the constant row, so the caller must not free it.
const char* tamok_scheme_name(const tamok_scheme* s) { return s != nullptr ? s->name : nullptr; }
uint64_t tamok_scheme_pk_bytes(const tamok_scheme* s) { return s != nullptr ? s->pk_bytes : 0; }
uint64_t tamok_scheme_sk_bytes(const tamok_scheme* s) { return s != nullptr ? s->sk_bytes : 0; }
uint64_t tamok_scheme_sig_bytes(const tamok_scheme* s) { return s != nullptr ? s->sig_bytes : 0; }
// The seed and rnd lengths are common to the sets, so they are no fields of the row; s only
// decides between the length and 0.
uint64_t tamok_scheme_seed_bytes(const tamok_scheme* s) { return s != nullptr ? TAMOK_SIGN_SEED_BYTES : 0; }
uint64_t tamok_scheme_rnd_bytes(const tamok_scheme* s) { return s != nullptr ? TAMOK_SIGN_RND_BYTES : 0; }

// A null row gives -1 before any output or length is touched.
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
    // The key is made first and may be null, which wrap passes on. The free function goes along
    // for the case where the wrapper cannot be allocated.
    return wrap<tamok_scheme_prepared_pk>(s, s->prepare_pk(pk, pk_len), s->free_prepared_pk);
}

int32_t tamok_scheme_verify_prepared(const tamok_scheme* s, const tamok_scheme_prepared_pk* ppk, const uint8_t* sn,
                                     uint64_t sn_len, const uint8_t* m, uint64_t m_len) {
    // The row would convert the untyped key to its own set's type, so a key prepared with A and
    // passed with row B must stop here with -1.
    if (s == nullptr || ppk == nullptr || ppk->scheme != s) return -1;
    return s->verify_prepared(ppk->key, sn, sn_len, m, m_len);
}

void tamok_scheme_free_prepared_pk(tamok_scheme_prepared_pk* ppk) {
    if (ppk == nullptr) return;
    // The stored row picks the matching free function, so the caller passes no scheme. The inner
    // key goes first because both pointers live in the wrapper.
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
    // The same match of key and row as in tamok_scheme_verify_prepared, here for the secret key.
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

// One update serves both signing and verifying streams; the init and final calls differ.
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
