// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "scheme/scheme.h"

namespace tamok::TAMOK_SCHEME_NS {

uint64_t sig_get_pk_len_bytes() { return TAMOK_SIGN_PK_LEN; }
uint64_t sig_get_sk_len_bytes() { return TAMOK_SIGN_SK_LEN; }
uint64_t sig_get_sn_len_bytes() { return TAMOK_SIGN_SIG_LEN; }

}  // namespace tamok::TAMOK_SCHEME_NS
