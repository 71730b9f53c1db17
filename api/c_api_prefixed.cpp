// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C interface of one set under the prefix tamok_<set>_, for C programs
// that use several sets: each forwards to the set's namespace.
#include "api/c_names.h"
#include "scheme/scheme.h"

#if defined(TAMOK_SIGN_SET_A)
#include "tamok/sign_a.h"
// Builds the C functions of a single set under that set's own prefix. The set macro picks the
// public header and the prefix for both functions and types, with set C as the default, and one
// expansion of the entry list then defines each function as a forwarding call.
#define TAMOK_PREFIXED_(name) tamok_a_##name
#define TAMOK_TYPE_(name) tamok_a_##name
static_assert(TAMOK_A_PK_BYTES == tamok::set_a::TAMOK_SIGN_PK_LEN && TAMOK_A_SK_BYTES == tamok::set_a::TAMOK_SIGN_SK_LEN &&
              TAMOK_A_SIG_BYTES == tamok::set_a::TAMOK_SIGN_SIG_LEN);
#elif defined(TAMOK_SIGN_SET_B)
#include "tamok/sign_b.h"
#define TAMOK_PREFIXED_(name) tamok_b_##name
#define TAMOK_TYPE_(name) tamok_b_##name
static_assert(TAMOK_B_PK_BYTES == tamok::set_b::TAMOK_SIGN_PK_LEN && TAMOK_B_SK_BYTES == tamok::set_b::TAMOK_SIGN_SK_LEN &&
              TAMOK_B_SIG_BYTES == tamok::set_b::TAMOK_SIGN_SIG_LEN);
#else
#include "tamok/sign_c.h"
#define TAMOK_PREFIXED_(name) tamok_c_##name
#define TAMOK_TYPE_(name) tamok_c_##name
static_assert(TAMOK_C_PK_BYTES == tamok::set_c::TAMOK_SIGN_PK_LEN && TAMOK_C_SK_BYTES == tamok::set_c::TAMOK_SIGN_SK_LEN &&
              TAMOK_C_SIG_BYTES == tamok::set_c::TAMOK_SIGN_SIG_LEN);
#endif

// The forwarding reinterprets a pointer to the prefixed stream, so storage the caller sized by the
// prefixed type must be large and aligned enough for sig_stream.
static_assert(sizeof(TAMOK_TYPE_(stream)) == sizeof(sig_stream) && alignof(TAMOK_TYPE_(stream)) == alignof(sig_stream));
static_assert(TAMOK_SIGN_SEED_BYTES == tamok::TAMOK_SET_NS::TAMOK_SIGN_SEED_LEN &&
              TAMOK_SIGN_RND_BYTES == tamok::TAMOK_SET_NS::TAMOK_SIGN_SEED_LEN);

namespace impl = tamok::TAMOK_SCHEME_NS;

// For set A the name verify becomes tamok_a_verify, which calls impl::sig_verify.
#define TAMOK_FORWARD_(ret, name, params, args) \
    ret TAMOK_PREFIXED_(name) params { return ::tamok::c_api::forward<ret>(&impl::sig_##name) args; }

extern "C" {

TAMOK_SIGN_ENTRIES(TAMOK_FORWARD_, TAMOK_TYPE_(prepared_pk), TAMOK_TYPE_(prepared_sk), TAMOK_TYPE_(stream))

}  // extern "C"
