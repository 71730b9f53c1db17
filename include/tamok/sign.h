/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * TAMOK-SIGN: lattice-based signatures modulo powers of two.
 *
 * The C interface of one parameter set's library (link tamok-sign-a, -b or
 * -c, or their -counting builds). All byte arrays are owned by the caller;
 * lengths are byte counts unless the name says bits. A C program that uses
 * several sets calls them by prefix instead (<tamok/sign_a.h>, ...).
 *
 * Pointers: every pointer argument must be valid for its length. A message
 * pointer may be NULL only when its length is 0; every other pointer must be
 * non-NULL whatever the length. Outputs must not overlap inputs.
 *
 * Randomness: sig_keygen and sig_sign draw 64 bytes each from the global
 * generator drng_algorithm, which the program must seed with
 * init_random_number first; on a generator never seeded they return -1 and
 * write nothing. Their draws are serialised by a lock, so concurrent calls get
 * distinct bytes, also while another thread re-seeds it; a child of fork()
 * must seed its own copy. sig_keygen_from_seed, sig_sign_with_rnd, the prepared keys
 * and the streams take their randomness as an argument and touch no global
 * state: with them every thread brings its own (from its own drng_state, or
 * from the operating system). sig_verify and everything verifying touch no
 * global state. The counting builds' statistics are plain unlocked counters.
 *
 * Stack: every operation runs within 64 KiB (set A), 96 KiB (set B) and
 * 160 KiB (set C) of stack.
 */
#ifndef TAMOK_SIGN_H
#define TAMOK_SIGN_H

#include <stdint.h>

#include "tamok/export.h"
#include "tamok/sign_entries.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the seed of sig_keygen_from_seed and of the randomness of one signature. */
#define TAMOK_SIGN_SEED_BYTES 64
#define TAMOK_SIGN_RND_BYTES 64

/* Prepared keys (sig_prepare_pk, sig_prepare_sk): opaque; immutable once
 * prepared, so any number of threads may use one at once. */
typedef struct sig_prepared_pk sig_prepared_pk;
typedef struct sig_prepared_sk sig_prepared_sk;

/* A streamed message (sig_sign_init ... sig_verify_final): any length, one
 * hash pass, no allocation. Caller-allocated (on the stack, say); contents
 * private. Holds no secret beyond the public-key digest tr, and is wiped by
 * the final call. */
typedef struct sig_stream {
    uint64_t opaque_[32];
} sig_stream;

/* ---- Scheme (one parameter set per library) ---- */

/* sig_NAME for every entry NAME of <tamok/sign_entries.h>, which states what
 * each one does: sig_get_pk_len_bytes, sig_keygen, sig_sign, sig_verify, the
 * explicit-randomness entries sig_keygen_from_seed and sig_sign_with_rnd,
 * sig_public_key_from_secret, the prepared keys and the streams. */
#define TAMOK_SIGN_DECLARE_(ret, name, params, args) TAMOK_SIGN_API ret sig_##name params;
TAMOK_SIGN_ENTRIES(TAMOK_SIGN_DECLARE_, sig_prepared_pk, sig_prepared_sk, sig_stream)
#undef TAMOK_SIGN_DECLARE_

/* ---- Random generator: Hash_DRBG with SM3, 440-bit seed length ---- */

/* Three 440-bit integers, most significant byte first. */
typedef struct drng_state {
    uint8_t V[55];
    uint8_t C[55];
    uint8_t reseed_counter[55];
} drng_state;

/* The generator that sig_keygen and sig_sign draw from. All zero until seeded.
 * One lock serialises every use of it: the library's own draws, and
 * init_random_number and get_random_number when given &drng_algorithm, so it
 * may be re-seeded while other threads sign (a draw sees the old state or the
 * new one, never a mix). Any other state shared by threads is the caller's to
 * serialise. After fork() the child's copy counts as never seeded (wiped):
 * sig_keygen and sig_sign in the child return -1 until the child seeds it;
 * the parent's is unchanged. */
TAMOK_SIGN_API extern drng_state drng_algorithm;

/* (Re)instantiates st from len bytes of seed material. 0, or -2 on allocation
 * failure (st is then all zero, i.e. never seeded). */
TAMOK_SIGN_API int init_random_number(drng_state *st, const uint8_t *seed, uint64_t len);
/* Writes ceil(bits / 8) bytes (low bits of a partial last byte zero) and advances st. Returns 0. */
TAMOK_SIGN_API int get_random_number(drng_state *st, uint8_t *out, uint64_t bits);

/* ---- Hashing (bit strings: most significant bit first) ---- */

/* Extendable output: SM3(in || ctr_1) || SM3(in || ctr_2) || ..., cut to out_bits. Returns 0. */
TAMOK_SIGN_API int pseudoXOF(uint64_t out_bits, const uint8_t *in, uint64_t in_bits, uint8_t *out);
/* SM3 of in_bits bits. digest_bits must be 256 (else -4, digest untouched). */
TAMOK_SIGN_API int sm3hash(int digest_bits, const uint8_t *in, uint64_t in_bits, uint8_t *digest);
/* Digest of 512, 768 or 1024 bits chained from SM3 and HMAC-SM3. 0, -2, -3 or -4. */
TAMOK_SIGN_API int pseudohash(int digest_bits, const uint8_t *in, uint64_t in_bits, uint8_t *out);

#ifdef __cplusplus
}
#endif

#endif /* TAMOK_SIGN_H */
