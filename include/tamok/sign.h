/*
 * TAMOK-SIGN: lattice-based signatures modulo powers of two.
 *
 * The C interface of one parameter set's library (link tamok-sign-a, -b or
 * -c, or their -counting builds). All byte arrays are owned by the caller;
 * lengths are byte counts unless the name says bits.
 *
 * The generator state drng_algorithm must be seeded with init_random_number
 * before the first sig_keygen or sig_sign. Key generation and signing advance
 * it and are therefore not thread-safe; sig_verify touches no global state.
 */
#ifndef TAMOK_SIGN_H
#define TAMOK_SIGN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scheme (one parameter set per library) ---- */

uint64_t sig_get_pk_len_bytes(void);
uint64_t sig_get_sk_len_bytes(void);
uint64_t sig_get_sn_len_bytes(void);

/* Writes a key pair and both lengths; always returns 0. */
int32_t sig_keygen(uint8_t *pk, uint64_t *pk_len_bytes, uint8_t *sk, uint64_t *sk_len_bytes);

/* Signs m. Returns 0 and writes sig_get_sn_len_bytes() bytes to sn and that
 * length to *sn_len_bytes; or returns -1 and writes nothing. */
int32_t sig_sign(const uint8_t *sk, uint64_t sk_len_bytes, const uint8_t *m, uint64_t m_len_bytes,
                 uint8_t *sn, uint64_t *sn_len_bytes);

/* Returns 0 if sn is a valid signature of m under pk, -1 otherwise. */
int32_t sig_verify(const uint8_t *pk, uint64_t pk_len_bytes, const uint8_t *sn, uint64_t sn_len_bytes,
                   const uint8_t *m, uint64_t m_len_bytes);

/* ---- Random generator: Hash_DRBG with SM3, 440-bit seed length ---- */

/* Three 440-bit integers, most significant byte first. */
typedef struct drng_state {
    uint8_t V[55];
    uint8_t C[55];
    uint8_t reseed_counter[55];
} drng_state;

/* The generator that key generation and signing draw from. All zero until seeded. */
extern drng_state drng_algorithm;

/* (Re)instantiates st from len bytes of seed material. 0, or -2 on allocation failure. */
int init_random_number(drng_state *st, const uint8_t *seed, uint64_t len);
/* Writes ceil(bits / 8) bytes (low bits of a partial last byte zero) and advances st. Returns 0. */
int get_random_number(drng_state *st, uint8_t *out, uint64_t bits);

/* ---- Hashing (bit strings: most significant bit first) ---- */

/* Extendable output: SM3(in || ctr_1) || SM3(in || ctr_2) || ..., cut to out_bits. Returns 0. */
int pseudoXOF(uint64_t out_bits, const uint8_t *in, uint64_t in_bits, uint8_t *out);
/* SM3 of in_bits bits. digest_bits must be 256 (else -4, digest untouched). */
int sm3hash(int digest_bits, const uint8_t *in, uint64_t in_bits, uint8_t *digest);
/* Digest of 512, 768 or 1024 bits chained from SM3 and HMAC-SM3. 0, -2, -3 or -4. */
int pseudohash(int digest_bits, const uint8_t *in, uint64_t in_bits, uint8_t *out);

#ifdef __cplusplus
}
#endif

#endif /* TAMOK_SIGN_H */
