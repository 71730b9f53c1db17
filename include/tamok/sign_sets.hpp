// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C-style interface of every parameter set, in C++ namespaces, so that
// one program can use all three sets: set A, B and C live in tamok::set_a,
// tamok::set_b and tamok::set_c, their counting builds (which keep the
// signing statistics) in tamok::set_X::counting. Link the libraries of the
// sets used (CMake targets TamokSign::sign_a, TamokSign::sign_a_counting, ...).
// Each function behaves as its C twin in <tamok/sign.h>, which also declares
// the shared generator and hashes. <tamok/sign.hpp> builds the C++ layer on
// top of these.
#pragma once

#include <cstdint>

#include "tamok/export.h"
#include "tamok/sign.h"

// Stamps one list of function and type declarations into six namespaces: each set's own and the
// counting one nested in it. These names have C++ linkage, so equal signatures stay separate
// symbols. Prepared keys are made by sig_prepare_pk or sig_prepare_sk, used by the matching
// prepared call and given back to the matching free. Their structs are declared afresh per
// namespace, so passing a set_a prepared key to set_b does not compile. Streaming runs init,
// updates, then final, which takes the key again. Its state is the one global ::sig_stream, so the
// compiler cannot catch a stream begun in one set and finished in another.
#define TAMOK_SIGN_DECLARE_SCHEME_                                                                         \
    TAMOK_SIGN_API uint64_t sig_get_pk_len_bytes();                                                       \
    TAMOK_SIGN_API uint64_t sig_get_sk_len_bytes();                                                       \
    TAMOK_SIGN_API uint64_t sig_get_sn_len_bytes();                                                       \
    TAMOK_SIGN_API int32_t sig_keygen(uint8_t* pk, uint64_t* pk_len_bytes, uint8_t* sk,                   \
                                      uint64_t* sk_len_bytes);                                            \
    TAMOK_SIGN_API int32_t sig_sign(const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m,           \
                                    uint64_t m_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes);           \
    TAMOK_SIGN_API int32_t sig_verify(const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn,        \
                                      uint64_t sn_len_bytes, const uint8_t* m, uint64_t m_len_bytes);     \
    TAMOK_SIGN_API int32_t sig_keygen_from_seed(const uint8_t* seed, uint64_t seed_len_bytes, uint8_t* pk, \
                                                uint64_t* pk_len_bytes, uint8_t* sk,                      \
                                                uint64_t* sk_len_bytes);                                  \
    TAMOK_SIGN_API int32_t sig_sign_with_rnd(const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m,  \
                                             uint64_t m_len_bytes, const uint8_t* rnd,                    \
                                             uint64_t rnd_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes); \
    TAMOK_SIGN_API int32_t sig_public_key_from_secret(const uint8_t* sk, uint64_t sk_len_bytes, uint8_t* pk, \
                                                      uint64_t* pk_len_bytes);                            \
    struct sig_prepared_pk;                                                                               \
    struct sig_prepared_sk;                                                                               \
    TAMOK_SIGN_API sig_prepared_pk* sig_prepare_pk(const uint8_t* pk, uint64_t pk_len_bytes);             \
    TAMOK_SIGN_API int32_t sig_verify_prepared(const sig_prepared_pk* ppk, const uint8_t* sn,             \
                                               uint64_t sn_len_bytes, const uint8_t* m,                   \
                                               uint64_t m_len_bytes);                                     \
    TAMOK_SIGN_API void sig_free_prepared_pk(sig_prepared_pk* ppk);                                       \
    TAMOK_SIGN_API sig_prepared_sk* sig_prepare_sk(const uint8_t* sk, uint64_t sk_len_bytes);             \
    TAMOK_SIGN_API int32_t sig_sign_prepared(const sig_prepared_sk* psk, const uint8_t* m,                \
                                             uint64_t m_len_bytes, const uint8_t* rnd,                    \
                                             uint64_t rnd_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes); \
    TAMOK_SIGN_API void sig_free_prepared_sk(sig_prepared_sk* psk);                                       \
    TAMOK_SIGN_API int32_t sig_sign_init(::sig_stream* st, const uint8_t* sk, uint64_t sk_len_bytes);     \
    TAMOK_SIGN_API int32_t sig_verify_init(::sig_stream* st, const uint8_t* pk, uint64_t pk_len_bytes);   \
    TAMOK_SIGN_API int32_t sig_stream_update(::sig_stream* st, const uint8_t* m, uint64_t m_len_bytes);   \
    TAMOK_SIGN_API int32_t sig_sign_final(::sig_stream* st, const uint8_t* sk, uint64_t sk_len_bytes,     \
                                          const uint8_t* rnd, uint64_t rnd_len_bytes, uint8_t* sn,        \
                                          uint64_t* sn_len_bytes);                                        \
    TAMOK_SIGN_API int32_t sig_verify_final(::sig_stream* st, const uint8_t* pk, uint64_t pk_len_bytes,   \
                                            const uint8_t* sn, uint64_t sn_len_bytes);

// The scheme list is expanded twice, and the inner copy hides the outer one inside counting.
// Because it declares the prepared key structs again, set_a::sig_prepared_pk and
// set_a::counting::sig_prepared_pk are different types and cannot be exchanged. The counters are
// extern declarations, so their storage comes from the linked counting library. To measure one
// call, subtract readings: num_rounds at 7 before and 10 after means 3 attempts. That does not
// work for max_hint_weight, which is a running maximum, not a sum. Comments in this body must use
// the block form, since a line comment would swallow the continued lines after it.
#define TAMOK_SIGN_DECLARE_SET_(ns)                                                            \
    namespace tamok::ns {                                                                      \
    TAMOK_SIGN_DECLARE_SCHEME_                                                                 \
    namespace counting {                                                                       \
    TAMOK_SIGN_DECLARE_SCHEME_                                                                 \
    /* Signing statistics: zero at start, accumulated over all signatures, unlocked. */       \
    TAMOK_SIGN_API extern int32_t num_rounds;                                                  \
    TAMOK_SIGN_API extern int32_t num_rejects_w;                                               \
    TAMOK_SIGN_API extern int32_t num_rejects_y;                                               \
    TAMOK_SIGN_API extern int32_t num_rejects_ct0;                                             \
    TAMOK_SIGN_API extern int32_t num_rejects_hint;                                            \
    TAMOK_SIGN_API extern int32_t max_hint_weight;                                             \
    }                                                                                          \
    }

// Expand these at global scope, because inside an open namespace tamok::set_a would be nested in
// that namespace. The first line yields both tamok::set_a::sig_sign and
// tamok::set_a::counting::sig_sign. No semicolon follows, as each expansion is a complete
// namespace block. The inner scheme macro is replaced only when these lines are expanded, so both
// macros must stay defined until the last of them. The arguments have to match the names
// params/set.h gives TAMOK_SET_NS, or the declarations here would name other functions than the
// ones compiled for the set.
TAMOK_SIGN_DECLARE_SET_(set_a)
TAMOK_SIGN_DECLARE_SET_(set_b)
TAMOK_SIGN_DECLARE_SET_(set_c)

#undef TAMOK_SIGN_DECLARE_SET_
#undef TAMOK_SIGN_DECLARE_SCHEME_
