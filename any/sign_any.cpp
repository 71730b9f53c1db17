// SPDX-License-Identifier: Apache-2.0 OR MIT
// The run-time choice of set: one constant row per set, each naming the
// set's prefixed entries, so that every call is exactly the set's own.
#include "tamok/sign_any.h"

#include "tamok/sign_a.h"
#include "tamok/sign_b.h"
#include "tamok/sign_c.h"

// Lets a caller pick one of three signature parameter sets at run time through an opaque handle. A
// one-letter name is resolved to a pointer into a constant table, and that pointer is then passed
// to the size getters and to key generation, signing and verification, which forward through the
// row's function pointers. No state is changed here, so a handle can be shared and is never freed.
struct tamok_scheme {
    const char* name;
    uint64_t pk_bytes;
    uint64_t sk_bytes;
    uint64_t sig_bytes;
    int32_t (*keygen_from_seed)(const uint8_t*, uint64_t, uint8_t*, uint64_t*, uint8_t*, uint64_t*);
    int32_t (*sign_with_rnd)(const uint8_t*, uint64_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*,
                             uint64_t*);
    // Neighbouring pointer and length pairs have the same types, so the compiler accepts swapped
    // arguments; here the signature precedes the message.
    int32_t (*verify)(const uint8_t*, uint64_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t);
};

namespace {

// Row order is tied to the fixed indices in tamok_scheme_by_name; reorder both together.
constexpr tamok_scheme kSchemes[3] = {
    {"A", TAMOK_A_PK_BYTES, TAMOK_A_SK_BYTES, TAMOK_A_SIG_BYTES, tamok_a_keygen_from_seed, tamok_a_sign_with_rnd,
     tamok_a_verify},
    {"B", TAMOK_B_PK_BYTES, TAMOK_B_SK_BYTES, TAMOK_B_SIG_BYTES, tamok_b_keygen_from_seed, tamok_b_sign_with_rnd,
     tamok_b_verify},
    {"C", TAMOK_C_PK_BYTES, TAMOK_C_SK_BYTES, TAMOK_C_SIG_BYTES, tamok_c_keygen_from_seed, tamok_c_sign_with_rnd,
     tamok_c_verify},
};

}  // namespace

extern "C" {

// The checks run left to right, so name[1] is read only once name[0] is known not to be the
// terminator.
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

// The name is the table's upper-case letter, so a handle found with "b" reports "B".
const char* tamok_scheme_name(const tamok_scheme* s) { return s != nullptr ? s->name : nullptr; }
uint64_t tamok_scheme_pk_bytes(const tamok_scheme* s) { return s != nullptr ? s->pk_bytes : 0; }
uint64_t tamok_scheme_sk_bytes(const tamok_scheme* s) { return s != nullptr ? s->sk_bytes : 0; }
uint64_t tamok_scheme_sig_bytes(const tamok_scheme* s) { return s != nullptr ? s->sig_bytes : 0; }

// A null handle gives -1 before any output is written; otherwise the set's own return code passes
// through unchanged.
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

}  // extern "C"
