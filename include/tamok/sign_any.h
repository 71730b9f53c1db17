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
 * A NULL scheme is refused: NULL name, sizes 0, entries -1 (NULL for the
 * prepare entries).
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

/* ---- Every other entry of a set, through its scheme ---- */

/* The largest key and signature lengths of any set, for buffers that must
 * hold whichever set a file or an option names. */
#define TAMOK_SCHEME_MAX_PK_BYTES 5184
#define TAMOK_SCHEME_MAX_SK_BYTES 11776
#define TAMOK_SCHEME_MAX_SIG_BYTES 14713

/* The schemes in the order A, B, C: index 0, 1, 2; NULL for any other index,
 * so that a loop over every set needs no names. */
TAMOK_SIGN_API const tamok_scheme *tamok_scheme_at(uint64_t index);
/* TAMOK_SIGN_SEED_BYTES and TAMOK_SIGN_RND_BYTES (64 in every set); 0 for NULL. */
TAMOK_SIGN_API uint64_t tamok_scheme_seed_bytes(const tamok_scheme *s);
TAMOK_SIGN_API uint64_t tamok_scheme_rnd_bytes(const tamok_scheme *s);

/* As sig_keygen and sig_sign of the set: 64 bytes from drng_algorithm. */
TAMOK_SIGN_API int32_t tamok_scheme_keygen(const tamok_scheme *s, uint8_t *pk, uint64_t *pk_len, uint8_t *sk,
                                           uint64_t *sk_len);
TAMOK_SIGN_API int32_t tamok_scheme_sign(const tamok_scheme *s, const uint8_t *sk, uint64_t sk_len,
                                         const uint8_t *m, uint64_t m_len, uint8_t *sn, uint64_t *sn_len);
/* As sig_public_key_from_secret of the set: 0 and pk written only for a
 * genuine secret key of that set. */
TAMOK_SIGN_API int32_t tamok_scheme_public_key_from_secret(const tamok_scheme *s, const uint8_t *sk,
                                                           uint64_t sk_len, uint8_t *pk, uint64_t *pk_len);

/* Prepared keys of a scheme. Each remembers the scheme that prepared it: an
 * entry given a key of another scheme returns -1 and touches nothing. */
typedef struct tamok_scheme_prepared_pk tamok_scheme_prepared_pk;
typedef struct tamok_scheme_prepared_sk tamok_scheme_prepared_sk;
/* As sig_prepare_pk / sig_prepare_sk: NULL for a wrong length, a NULL scheme
 * or when out of memory. */
TAMOK_SIGN_API tamok_scheme_prepared_pk *tamok_scheme_prepare_pk(const tamok_scheme *s, const uint8_t *pk,
                                                                 uint64_t pk_len);
TAMOK_SIGN_API int32_t tamok_scheme_verify_prepared(const tamok_scheme *s, const tamok_scheme_prepared_pk *ppk,
                                                    const uint8_t *sn, uint64_t sn_len, const uint8_t *m,
                                                    uint64_t m_len);
/* NULL is allowed. */
TAMOK_SIGN_API void tamok_scheme_free_prepared_pk(tamok_scheme_prepared_pk *ppk);
TAMOK_SIGN_API tamok_scheme_prepared_sk *tamok_scheme_prepare_sk(const tamok_scheme *s, const uint8_t *sk,
                                                                 uint64_t sk_len);
TAMOK_SIGN_API int32_t tamok_scheme_sign_prepared(const tamok_scheme *s, const tamok_scheme_prepared_sk *psk,
                                                  const uint8_t *m, uint64_t m_len, const uint8_t *rnd,
                                                  uint64_t rnd_len, uint8_t *sn, uint64_t *sn_len);
/* Wipes the secret before freeing. NULL is allowed. */
TAMOK_SIGN_API void tamok_scheme_free_prepared_sk(tamok_scheme_prepared_sk *psk);

/* Streams (sig_stream of <tamok/sign.h>), as the set's sig_sign_init ...
 * sig_verify_final; a stream begun by one scheme is refused by another. */
TAMOK_SIGN_API int32_t tamok_scheme_sign_init(const tamok_scheme *s, sig_stream *st, const uint8_t *sk,
                                              uint64_t sk_len);
TAMOK_SIGN_API int32_t tamok_scheme_verify_init(const tamok_scheme *s, sig_stream *st, const uint8_t *pk,
                                                uint64_t pk_len);
TAMOK_SIGN_API int32_t tamok_scheme_stream_update(const tamok_scheme *s, sig_stream *st, const uint8_t *m,
                                                  uint64_t m_len);
TAMOK_SIGN_API int32_t tamok_scheme_sign_final(const tamok_scheme *s, sig_stream *st, const uint8_t *sk,
                                               uint64_t sk_len, const uint8_t *rnd, uint64_t rnd_len, uint8_t *sn,
                                               uint64_t *sn_len);
TAMOK_SIGN_API int32_t tamok_scheme_verify_final(const tamok_scheme *s, sig_stream *st, const uint8_t *pk,
                                                 uint64_t pk_len, const uint8_t *sn, uint64_t sn_len);

#ifdef __cplusplus
}
#endif

#endif /* TAMOK_SIGN_ANY_H */
