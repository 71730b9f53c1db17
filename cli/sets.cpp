// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/sets.h"

#include "tamok/sign_sets.hpp"

namespace tamok::cli {
namespace {

// One row per set: the library's scheme of that name, its lengths, and the
// set's streams and generator entries.
#define TAMOK_CLI_SET_ROW(name, ns)                                                                        \
    SetOps {                                                                                               \
        tamok_scheme_by_name(name), tamok_scheme_name(tamok_scheme_by_name(name))[0],                      \
            tamok_scheme_pk_bytes(tamok_scheme_by_name(name)), tamok_scheme_sk_bytes(tamok_scheme_by_name(name)), \
            tamok_scheme_sig_bytes(tamok_scheme_by_name(name)), ns::sig_sign_init, ns::sig_verify_init,    \
            ns::sig_stream_update, ns::sig_sign_final, ns::sig_verify_final, ns::sig_keygen, ns::sig_sign, \
            ns::sig_public_key_from_secret                                                                 \
    }

// The table is built on the first call, which C++ makes safe between threads, and lives until the
// program ends, so the pointers from find_set stay valid. i must be 0, 1 or 2, in the order A, B,
// C.
const SetOps& row(int i) {
    static const SetOps rows[3] = {TAMOK_CLI_SET_ROW("A", tamok::set_a), TAMOK_CLI_SET_ROW("B", tamok::set_b),
                                   TAMOK_CLI_SET_ROW("C", tamok::set_c)};
    return rows[i];
}

#undef TAMOK_CLI_SET_ROW

}  // namespace

const SetOps* find_set(char letter) {
    // The library looks a scheme up by a C string, so the letter gets a terminator.
    const char name[2] = {letter, '\0'};
    const tamok_scheme* s = tamok_scheme_by_name(name);
    if (s == nullptr) return nullptr;
    // Chosen by the name the library reports, not by the letter given: 'b' finds the scheme named
    // "B" and so takes row(1). Unknown letters have already returned, which leaves C for the
    // default.
    switch (tamok_scheme_name(s)[0]) {
        case 'A': return &row(0);
        case 'B': return &row(1);
        default: return &row(2);
    }
}

}  // namespace tamok::cli
