// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C interface of one set, written once: TAMOK_C_NAMES(X, PK, SK, STREAM)
// applies X to (return type, name, parameters, arguments) of every entry
// that returns a value, so that the unprefixed names (c_api.cpp) and the
// prefixed tamok_<set>_ names (c_api_prefixed.cpp) forward one list to the
// set's namespace. PK, SK and STREAM are the handle types of each naming;
// TAMOK_H(x) marks a handle argument, converted to the namespace's type.
// The two free functions return nothing and are written out in each file.
#pragma once

#include <type_traits>

#define TAMOK_C_NAMES(X, PK, SK, STREAM)                                                              \
    X(uint64_t, get_pk_len_bytes, (void), ())                                                         \
    X(uint64_t, get_sk_len_bytes, (void), ())                                                         \
    X(uint64_t, get_sn_len_bytes, (void), ())                                                         \
    X(int32_t, keygen, (uint8_t * pk, uint64_t * pk_len_bytes, uint8_t * sk, uint64_t * sk_len_bytes), \
      (pk, pk_len_bytes, sk, sk_len_bytes))                                                           \
    X(int32_t, sign,                                                                                  \
      (const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m, uint64_t m_len_bytes, uint8_t* sn, \
       uint64_t* sn_len_bytes),                                                                       \
      (sk, sk_len_bytes, m, m_len_bytes, sn, sn_len_bytes))                                           \
    X(int32_t, verify,                                                                                \
      (const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn, uint64_t sn_len_bytes,            \
       const uint8_t* m, uint64_t m_len_bytes),                                                       \
      (pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes))                                           \
    X(int32_t, keygen_from_seed,                                                                      \
      (const uint8_t* seed, uint64_t seed_len_bytes, uint8_t* pk, uint64_t* pk_len_bytes, uint8_t* sk, \
       uint64_t* sk_len_bytes),                                                                       \
      (seed, seed_len_bytes, pk, pk_len_bytes, sk, sk_len_bytes))                                     \
    X(int32_t, sign_with_rnd,                                                                         \
      (const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m, uint64_t m_len_bytes,              \
       const uint8_t* rnd, uint64_t rnd_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes),              \
      (sk, sk_len_bytes, m, m_len_bytes, rnd, rnd_len_bytes, sn, sn_len_bytes))                       \
    X(int32_t, public_key_from_secret,                                                                \
      (const uint8_t* sk, uint64_t sk_len_bytes, uint8_t* pk, uint64_t* pk_len_bytes),                \
      (sk, sk_len_bytes, pk, pk_len_bytes))                                                           \
    X(PK*, prepare_pk, (const uint8_t* pk, uint64_t pk_len_bytes), (pk, pk_len_bytes))                \
    X(int32_t, verify_prepared,                                                                       \
      (const PK* ppk, const uint8_t* sn, uint64_t sn_len_bytes, const uint8_t* m, uint64_t m_len_bytes), \
      (TAMOK_H(ppk), sn, sn_len_bytes, m, m_len_bytes))                                                        \
    X(SK*, prepare_sk, (const uint8_t* sk, uint64_t sk_len_bytes), (sk, sk_len_bytes))                \
    X(int32_t, sign_prepared,                                                                         \
      (const SK* psk, const uint8_t* m, uint64_t m_len_bytes, const uint8_t* rnd, uint64_t rnd_len_bytes, \
       uint8_t* sn, uint64_t* sn_len_bytes),                                                          \
      (TAMOK_H(psk), m, m_len_bytes, rnd, rnd_len_bytes, sn, sn_len_bytes))                                    \
    X(int32_t, sign_init, (STREAM * st, const uint8_t* sk, uint64_t sk_len_bytes), (TAMOK_H(st), sk, sk_len_bytes)) \
    X(int32_t, verify_init, (STREAM * st, const uint8_t* pk, uint64_t pk_len_bytes), (TAMOK_H(st), pk, pk_len_bytes)) \
    X(int32_t, stream_update, (STREAM * st, const uint8_t* m, uint64_t m_len_bytes), (TAMOK_H(st), m, m_len_bytes)) \
    X(int32_t, sign_final,                                                                            \
      (STREAM * st, const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* rnd, uint64_t rnd_len_bytes, \
       uint8_t* sn, uint64_t* sn_len_bytes),                                                          \
      (TAMOK_H(st), sk, sk_len_bytes, rnd, rnd_len_bytes, sn, sn_len_bytes))                                   \
    X(int32_t, verify_final,                                                                          \
      (STREAM * st, const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn, uint64_t sn_len_bytes), \
      (TAMOK_H(st), pk, pk_len_bytes, sn, sn_len_bytes))

namespace tamok::c_api {

// A C handle (prepared key or stream) converts to the pointer type the
// namespace's function takes: prepared keys point at the set's own objects,
// and a stream of any naming has the layout of sig_stream. Constness is kept.
template <class T>
struct handle {
    T* p;
    template <class U>
    operator U*() const {
        return reinterpret_cast<U*>(p);
    }
};
template <class T>
handle<T> as_handle(T* p) {
    return {p};
}

// A result converts back the same way (prepared keys); other values pass.
template <class R, class T>
R result(T v) {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(v);
    } else {
        return v;
    }
}

}  // namespace tamok::c_api

#define TAMOK_H(x) ::tamok::c_api::as_handle(x)
