/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * The entries of one parameter set, listed once.
 *
 * TAMOK_SIGN_ENTRIES(X, PK, SK, STREAM) applies X(return type, NAME,
 * (parameters), (arguments)) to every entry, in this order. Each naming of
 * a set declares them all from this list:
 *
 *   <tamok/sign.h>        sig_NAME             one set's library
 *   <tamok/sign_X.h>      tamok_X_NAME         set X, beside other sets
 *   <tamok/sign_sets.hpp> tamok::set_X::sig_NAME and
 *                         tamok::set_X::counting::sig_NAME   C++
 *
 * and every NAME behaves the same in each. PK, SK and STREAM are the
 * prepared-key and stream types of the naming (sig_prepared_pk,
 * sig_prepared_sk and sig_stream in <tamok/sign.h>). The rules for
 * pointers, randomness, threads and stack are those of <tamok/sign.h>; the
 * run-time choice of set (<tamok/sign_any.h>) reaches every entry through a
 * tamok_scheme. A new entry is one more line here and its implementation.
 */
#ifndef TAMOK_SIGN_ENTRIES_H
#define TAMOK_SIGN_ENTRIES_H

#define TAMOK_SIGN_ENTRIES(X, PK, SK, STREAM)                                                                    \
    /* ---- Scheme ---- */                                                                                      \
    /* Bytes of a public key, a secret key and a signature of the set. */                                      \
    X(uint64_t, get_pk_len_bytes, (void), ())                                                                  \
    X(uint64_t, get_sk_len_bytes, (void), ())                                                                  \
    X(uint64_t, get_sn_len_bytes, (void), ())                                                                  \
    /* Writes a key pair and both lengths and returns 0; or returns -1 and                                     \
     * writes nothing if drng_algorithm was never seeded. */                                                   \
    X(int32_t, keygen, (uint8_t *pk, uint64_t *pk_len_bytes, uint8_t *sk, uint64_t *sk_len_bytes),             \
      (pk, pk_len_bytes, sk, sk_len_bytes))                                                                    \
    /* Signs m. Returns 0 and writes get_sn_len_bytes() bytes to sn and that                                   \
     * length to *sn_len_bytes; or returns -1 and writes nothing (wrong key                                    \
     * length, message over 2^61 bytes, generator never seeded, or every                                       \
     * distinct attempt rejected). */                                                                          \
    X(int32_t, sign,                                                                                           \
      (const uint8_t *sk, uint64_t sk_len_bytes, const uint8_t *m, uint64_t m_len_bytes, uint8_t *sn,          \
       uint64_t *sn_len_bytes),                                                                                \
      (sk, sk_len_bytes, m, m_len_bytes, sn, sn_len_bytes))                                                    \
    /* Returns 0 if sn is a valid signature of m under pk, -1 otherwise. */                                    \
    X(int32_t, verify,                                                                                         \
      (const uint8_t *pk, uint64_t pk_len_bytes, const uint8_t *sn, uint64_t sn_len_bytes, const uint8_t *m,   \
       uint64_t m_len_bytes),                                                                                  \
      (pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes))                                                    \
    /* ---- Explicit randomness (no global state) ---- */                                                      \
    /* The key pair keygen makes when it draws these 64 seed bytes                                             \
     * (TAMOK_SIGN_SEED_BYTES). -1 and nothing written unless seed_len_bytes                                   \
     * is 64. */                                                                                               \
    X(int32_t, keygen_from_seed,                                                                               \
      (const uint8_t *seed, uint64_t seed_len_bytes, uint8_t *pk, uint64_t *pk_len_bytes, uint8_t *sk,         \
       uint64_t *sk_len_bytes),                                                                                \
      (seed, seed_len_bytes, pk, pk_len_bytes, sk, sk_len_bytes))                                              \
    /* The signature sign makes when it draws these 64 bytes rnd                                               \
     * (TAMOK_SIGN_RND_BYTES). -1 and nothing written unless rnd_len_bytes is                                  \
     * 64 (or as sign). */                                                                                     \
    X(int32_t, sign_with_rnd,                                                                                  \
      (const uint8_t *sk, uint64_t sk_len_bytes, const uint8_t *m, uint64_t m_len_bytes, const uint8_t *rnd,   \
       uint64_t rnd_len_bytes, uint8_t *sn, uint64_t *sn_len_bytes),                                           \
      (sk, sk_len_bytes, m, m_len_bytes, rnd, rnd_len_bytes, sn, sn_len_bytes))                                \
    /* The public key of a secret key: recomputed from its rho and s, as key                                   \
     * generation forms it. 0 and pk written only if the key is genuine (its                                  \
     * tr is the digest of that public key, and its e and t0 are those of its                                  \
     * s); -1 and nothing written otherwise, or for a wrong length. */                                         \
    X(int32_t, public_key_from_secret, (const uint8_t *sk, uint64_t sk_len_bytes, uint8_t *pk, uint64_t *pk_len_bytes), \
      (sk, sk_len_bytes, pk, pk_len_bytes))                                                                    \
    /* ---- Prepared keys: parse and transform once, use many times ---- */                                    \
    /* Immutable once prepared, so any number of threads may use one at once. */                              \
    /* NULL for a wrong length or when out of memory. */                                                       \
    X(PK *, prepare_pk, (const uint8_t *pk, uint64_t pk_len_bytes), (pk, pk_len_bytes))                        \
    /* Same verdict as verify with the key ppk was prepared from. */                                           \
    X(int32_t, verify_prepared,                                                                                \
      (const PK *ppk, const uint8_t *sn, uint64_t sn_len_bytes, const uint8_t *m, uint64_t m_len_bytes),       \
      (ppk, sn, sn_len_bytes, m, m_len_bytes))                                                                 \
    /* NULL is allowed. */                                                                                     \
    X(void, free_prepared_pk, (PK *ppk), (ppk))                                                                \
    /* NULL for a wrong length or when out of memory. The prepared key holds                                   \
     * the secret. */                                                                                          \
    X(SK *, prepare_sk, (const uint8_t *sk, uint64_t sk_len_bytes), (sk, sk_len_bytes))                        \
    /* Same result as sign_with_rnd with the key psk was prepared from. */                                     \
    X(int32_t, sign_prepared,                                                                                  \
      (const SK *psk, const uint8_t *m, uint64_t m_len_bytes, const uint8_t *rnd, uint64_t rnd_len_bytes,      \
       uint8_t *sn, uint64_t *sn_len_bytes),                                                                   \
      (psk, m, m_len_bytes, rnd, rnd_len_bytes, sn, sn_len_bytes))                                             \
    /* Wipes the secret before freeing. NULL is allowed. */                                                    \
    X(void, free_prepared_sk, (SK *psk), (psk))                                                                \
    /* ---- Streamed messages: any length, one hash pass, no allocation ---- */                                \
    /* Begin a signature (sk) or a verification (pk) of a message given in                                     \
     * pieces. 0, or -1 for a wrong key length (the stream is then unusable). */                               \
    X(int32_t, sign_init, (STREAM *st, const uint8_t *sk, uint64_t sk_len_bytes), (st, sk, sk_len_bytes))      \
    X(int32_t, verify_init, (STREAM *st, const uint8_t *pk, uint64_t pk_len_bytes), (st, pk, pk_len_bytes))    \
    /* Appends m (NULL allowed when m_len_bytes is 0). -1 for a stream not                                     \
     * initialised, already finished, or whose total would pass 2^61 bytes. */                                 \
    X(int32_t, stream_update, (STREAM *st, const uint8_t *m, uint64_t m_len_bytes), (st, m, m_len_bytes))      \
    /* Equal to sign_with_rnd / verify of the concatenated pieces. The key                                     \
     * must be the one given to the init call. -1 and nothing written for a                                    \
     * wrong length, another key, a stream of the other kind or of another                                     \
     * set, or one already finished. Either way the stream is finished and                                     \
     * wiped. */                                                                                               \
    X(int32_t, sign_final,                                                                                     \
      (STREAM *st, const uint8_t *sk, uint64_t sk_len_bytes, const uint8_t *rnd, uint64_t rnd_len_bytes,       \
       uint8_t *sn, uint64_t *sn_len_bytes),                                                                   \
      (st, sk, sk_len_bytes, rnd, rnd_len_bytes, sn, sn_len_bytes))                                            \
    X(int32_t, verify_final,                                                                                   \
      (STREAM *st, const uint8_t *pk, uint64_t pk_len_bytes, const uint8_t *sn, uint64_t sn_len_bytes),        \
      (st, pk, pk_len_bytes, sn, sn_len_bytes))

#endif /* TAMOK_SIGN_ENTRIES_H */
