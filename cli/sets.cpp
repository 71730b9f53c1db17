// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/sets.h"

#include "tamok/sign_sets.hpp"

namespace tamok::cli {
namespace {

// One table row per set, from the set's namespace.
#define TAMOK_CLI_SET_ROW(L, ns)                                                                   \
    SetOps {                                                                                       \
        L, ns::sig_get_pk_len_bytes(), ns::sig_get_sk_len_bytes(), ns::sig_get_sn_len_bytes(),     \
            ns::sig_keygen_from_seed, ns::sig_sign_init, ns::sig_verify_init, ns::sig_stream_update, \
            ns::sig_sign_final, ns::sig_verify_final, ns::sig_keygen, ns::sig_sign,                \
            ns::sig_sign_with_rnd, ns::sig_verify, ns::sig_public_key_from_secret                  \
    }

const SetOps& row(int i) {
    static const SetOps rows[3] = {TAMOK_CLI_SET_ROW('A', tamok::set_a), TAMOK_CLI_SET_ROW('B', tamok::set_b),
                                   TAMOK_CLI_SET_ROW('C', tamok::set_c)};
    return rows[i];
}

#undef TAMOK_CLI_SET_ROW

}  // namespace

const SetOps* find_set(char letter) {
    switch (letter) {
        case 'A': case 'a': return &row(0);
        case 'B': case 'b': return &row(1);
        case 'C': case 'c': return &row(2);
        default: return nullptr;
    }
}

}  // namespace tamok::cli
