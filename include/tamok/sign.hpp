// TAMOK-SIGN for C++: all three parameter sets in one program.
//
// Set A, B and C live in tamok::set_a, tamok::set_b and tamok::set_c, with the
// counting builds (which keep the signing statistics) in
// tamok::set_X::counting. Link the libraries of the sets used (CMake targets
// TamokSign::sign_a, TamokSign::sign_a_counting, ...). The generator and the
// hashing functions are shared by all sets and declared in <tamok/sign.h>.
#pragma once

#include <cstdint>

#include "tamok/sign.h"

#define TAMOK_SIGN_DECLARE_SCHEME_                                                             \
    uint64_t sig_get_pk_len_bytes();                                                           \
    uint64_t sig_get_sk_len_bytes();                                                           \
    uint64_t sig_get_sn_len_bytes();                                                           \
    int32_t sig_keygen(uint8_t* pk, uint64_t* pk_len_bytes, uint8_t* sk, uint64_t* sk_len_bytes); \
    int32_t sig_sign(const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m,                \
                     uint64_t m_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes);                \
    int32_t sig_verify(const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn,             \
                       uint64_t sn_len_bytes, const uint8_t* m, uint64_t m_len_bytes);

#define TAMOK_SIGN_DECLARE_SET_(ns)                                                            \
    namespace tamok::ns {                                                                      \
    TAMOK_SIGN_DECLARE_SCHEME_                                                                 \
    namespace counting {                                                                       \
    TAMOK_SIGN_DECLARE_SCHEME_                                                                 \
    /* Signing statistics: zero at start, accumulated over all sig_sign calls. */              \
    extern int32_t num_rounds;                                                                 \
    extern int32_t num_rejects_w;                                                              \
    extern int32_t num_rejects_y;                                                              \
    extern int32_t num_rejects_ct0;                                                            \
    extern int32_t num_rejects_hint;                                                           \
    extern int32_t max_hint_weight;                                                            \
    }                                                                                          \
    }

TAMOK_SIGN_DECLARE_SET_(set_a)
TAMOK_SIGN_DECLARE_SET_(set_b)
TAMOK_SIGN_DECLARE_SET_(set_c)

#undef TAMOK_SIGN_DECLARE_SET_
#undef TAMOK_SIGN_DECLARE_SCHEME_
