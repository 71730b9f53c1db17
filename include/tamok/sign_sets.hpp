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
#include "tamok/sign_entries.h"

// The entries of <tamok/sign_entries.h> as sig_NAME of the enclosing namespace.
#define TAMOK_SIGN_DECLARE_(ret, name, params, args) TAMOK_SIGN_API ret sig_##name params;
#define TAMOK_SIGN_DECLARE_SCHEME_ \
    struct sig_prepared_pk;        \
    struct sig_prepared_sk;        \
    TAMOK_SIGN_ENTRIES(TAMOK_SIGN_DECLARE_, sig_prepared_pk, sig_prepared_sk, ::sig_stream)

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

TAMOK_SIGN_DECLARE_SET_(set_a)
TAMOK_SIGN_DECLARE_SET_(set_b)
TAMOK_SIGN_DECLARE_SET_(set_c)

#undef TAMOK_SIGN_DECLARE_SET_
#undef TAMOK_SIGN_DECLARE_SCHEME_
#undef TAMOK_SIGN_DECLARE_
