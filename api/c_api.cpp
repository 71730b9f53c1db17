// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C interface of one set's library under the plain names: each forwards
// to the set's namespace. In an object of its own, so that a program linking
// several sets does not pull in several definitions.
#include "api/c_names.h"
#include "scheme/scheme.h"
#include "tamok/sign.h"

namespace impl = tamok::TAMOK_SCHEME_NS;

#define TAMOK_FORWARD_(ret, name, params, args) \
    ret sig_##name params { return ::tamok::c_api::forward<ret>(&impl::sig_##name) args; }

extern "C" {

TAMOK_SIGN_ENTRIES(TAMOK_FORWARD_, sig_prepared_pk, sig_prepared_sk, sig_stream)

}  // extern "C"
