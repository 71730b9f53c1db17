// SPDX-License-Identifier: Apache-2.0 OR MIT
// The parameter set of this translation unit.
//
// Set-dependent code is compiled once per set, with exactly one of
// TAMOK_SIGN_SET_A, TAMOK_SIGN_SET_B or TAMOK_SIGN_SET_C defined, into the
// namespace tamok::set_a, tamok::set_b or tamok::set_c (TAMOK_SET_NS). The
// three builds can therefore be linked into one program side by side.
//
// Inside that namespace this header provides the set's constants under their
// upper-case names (TAMOK_K, TAMOK_SIGN_D, ...). The ring types over them
// are arith/ring.h's.
#pragma once

#include <cstdint>

#include "params/params.h"

#if defined(TAMOK_SIGN_SET_A) + defined(TAMOK_SIGN_SET_B) + defined(TAMOK_SIGN_SET_C) != 1
#error "compile set-dependent code with exactly one of TAMOK_SIGN_SET_A, _B, _C"
#endif

#if defined(TAMOK_SIGN_SET_A)
#define TAMOK_SET_NS set_a
#define TAMOK_SET_PARAMS ::tamok::params::set_a
#elif defined(TAMOK_SIGN_SET_B)
#define TAMOK_SET_NS set_b
#define TAMOK_SET_PARAMS ::tamok::params::set_b
#else
#define TAMOK_SET_NS set_c
#define TAMOK_SET_PARAMS ::tamok::params::set_c
#endif

namespace tamok::TAMOK_SET_NS {

inline constexpr const params::set& kParams = TAMOK_SET_PARAMS;

inline constexpr int TAMOK_K = kParams.k;
inline constexpr int32_t TAMOK_SIGN_Q = kParams.q;
inline constexpr int TAMOK_SIGN_LOG_Q = kParams.log_q;
inline constexpr int32_t TAMOK_SIGN_P = kParams.p;
inline constexpr int TAMOK_SIGN_LOG_P = kParams.log_p;
inline constexpr int TAMOK_SIGN_ETA_BITS = kParams.eta_bits;
inline constexpr int TAMOK_SIGN_ETA = kParams.eta;
inline constexpr int TAMOK_SIGN_D = kParams.d;
inline constexpr int TAMOK_SIGN_T1_BITS = kParams.t1_bits;
inline constexpr int TAMOK_SIGN_LOG_GAMMA1 = kParams.log_gamma1;
inline constexpr int TAMOK_SIGN_LOG_GAMMA2 = kParams.log_gamma2;
inline constexpr int TAMOK_SIGN_W1_BITS = kParams.w1_bits;
inline constexpr int TAMOK_SIGN_TAU = kParams.tau;
inline constexpr int TAMOK_SIGN_BETA = kParams.beta;
inline constexpr int TAMOK_SIGN_OMEGA = kParams.omega;
inline constexpr int TAMOK_SIGN_CTILDE_LEN = kParams.ctilde_len;
inline constexpr int TAMOK_SIGN_SEED_LEN = kParams.seed_len;
inline constexpr int TAMOK_SIGN_DIGEST_LEN = kParams.digest_len;
inline constexpr int TAMOK_SIGN_PK_LEN = kParams.pk_len;
inline constexpr int TAMOK_SIGN_SK_LEN = kParams.sk_len;
inline constexpr int TAMOK_SIGN_SIG_LEN = kParams.sig_len;

}  // namespace tamok::TAMOK_SET_NS
