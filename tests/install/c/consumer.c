/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* Signs and verifies a message with one set through the plain C interface. */
#include <stdio.h>
#include <stdlib.h>

#include <tamok/sign.h>
#ifdef WITH_STATS
#include <tamok/sign_stats.h>
#endif

/* Takes one key pair through the plain C interface and reports the outcome as the exit status. The
   generator is seeded, a message is signed and accepted, and then the same signature with one bit
   changed must be refused. */
int main(void) {
    const uint8_t seed[32] = {42}; /* test input only */
    const uint8_t m[5] = {'h', 'e', 'l', 'l', 'o'};
    uint64_t pk_len = 0, sk_len = 0, sn_len = 0;
    uint8_t *pk = malloc(sig_get_pk_len_bytes());
    uint8_t *sk = malloc(sig_get_sk_len_bytes());
    uint8_t *sn = malloc(sig_get_sn_len_bytes());
    if (!pk || !sk || !sn) return 1;
    /* Key generation and signing take no randomness argument but draw from this global generator,
       so it must be seeded before either call. */
    if (init_random_number(&drng_algorithm, seed, sizeof seed) != 0) return 1;
    sig_keygen(pk, &pk_len, sk, &sk_len);
    if (sig_sign(sk, sk_len, m, sizeof m, sn, &sn_len) != 0) return 1;
    if (sig_verify(pk, pk_len, sn, sn_len, m, sizeof m) != 0) return 1;
    sn[sn_len - 1] ^= 0x80;
    if (sig_verify(pk, pk_len, sn, sn_len, m, sizeof m) == 0) return 1;
#ifdef WITH_STATS
    if (num_rounds < 1 || max_hint_weight < 0) return 1;
#endif
    printf("pk %llu sk %llu sn %llu: signed and verified\n", (unsigned long long)pk_len,
           (unsigned long long)sk_len, (unsigned long long)sn_len);
    free(pk);
    free(sk);
    free(sn);
    return 0;
}
