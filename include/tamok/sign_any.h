/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * TAMOK-SIGN with the parameter set chosen at run time, for C programs that
 * learn it from a file or an option (link tamok-sign, or TamokSign::sign,
 * which hold all three sets).
 *
 * A tamok_scheme is one of three objects of static lifetime: never freed,
 * shareable by any number of threads. Each tamok_scheme_ entry returns what
 * the chosen set's own entry returns for the same arguments (<tamok/sign_a.h>
 * and so on: tamok_X_keygen_from_seed, tamok_X_sign_with_rnd,
 * tamok_X_verify), with the same rules for pointers, lengths, randomness
 * (64 bytes, TAMOK_SIGN_SEED_BYTES and TAMOK_SIGN_RND_BYTES), threads and
 * stack as <tamok/sign.h>. Keys and signatures carry no set: a key of one set
 * means nothing to another, and its length alone does not name the set.
 *
 * A NULL scheme is refused: NULL name, sizes 0, entries -1.
 */
#ifndef TAMOK_SIGN_ANY_H
#define TAMOK_SIGN_ANY_H

#include <stdint.h>

#include "tamok/sign.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tamok_scheme tamok_scheme; /* opaque, static lifetime */

/* "A", "B", "C" (case-insensitive); NULL otherwise (also for NULL). */
TAMOK_SIGN_API const tamok_scheme *tamok_scheme_by_name(const char *name);
/* "A", "B" or "C". */
TAMOK_SIGN_API const char *tamok_scheme_name(const tamok_scheme *s);
TAMOK_SIGN_API uint64_t tamok_scheme_pk_bytes(const tamok_scheme *s);
TAMOK_SIGN_API uint64_t tamok_scheme_sk_bytes(const tamok_scheme *s);
TAMOK_SIGN_API uint64_t tamok_scheme_sig_bytes(const tamok_scheme *s);
/* As sig_keygen_from_seed of the set. */
TAMOK_SIGN_API int32_t tamok_scheme_keygen_from_seed(const tamok_scheme *s, const uint8_t *seed, uint64_t seed_len,
                                                     uint8_t *pk, uint64_t *pk_len, uint8_t *sk, uint64_t *sk_len);
/* As sig_sign_with_rnd of the set. */
TAMOK_SIGN_API int32_t tamok_scheme_sign_with_rnd(const tamok_scheme *s, const uint8_t *sk, uint64_t sk_len,
                                                  const uint8_t *m, uint64_t m_len, const uint8_t *rnd,
                                                  uint64_t rnd_len, uint8_t *sn, uint64_t *sn_len);
/* As sig_verify of the set: 0 for a valid signature, -1 otherwise. */
TAMOK_SIGN_API int32_t tamok_scheme_verify(const tamok_scheme *s, const uint8_t *pk, uint64_t pk_len,
                                           const uint8_t *sn, uint64_t sn_len, const uint8_t *m, uint64_t m_len);

#ifdef __cplusplus
}
#endif

#endif /* TAMOK_SIGN_ANY_H */
