/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * The set named on the command line, through <tamok/sign_any.h>: a key pair,
 * a signature and its verification, and the same signature refused under a
 * changed message. Exit 2 for a name that is no set.
 */
#include <stdio.h>
#include <stdlib.h>

#include <tamok/sign_any.h>

#define CHECK(cond)                                                    \
    do {                                                               \
        if (!(cond)) {                                                 \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                  \
        }                                                              \
    } while (0)

int main(int argc, char **argv) {
    const tamok_scheme *s = argc == 2 ? tamok_scheme_by_name(argv[1]) : NULL;
    uint8_t seed[TAMOK_SIGN_SEED_BYTES] = {1, 2, 3}, rnd[TAMOK_SIGN_RND_BYTES] = {4, 5, 6}; /* test input only */
    uint8_t m[5] = {'h', 'e', 'l', 'l', 'o'};
    uint8_t *pk, *sk, *sn;
    uint64_t pk_len, sk_len, sn_len;

    if (s == NULL) return 2;
    pk = malloc(tamok_scheme_pk_bytes(s));
    sk = malloc(tamok_scheme_sk_bytes(s));
    sn = malloc(tamok_scheme_sig_bytes(s));
    CHECK(pk != NULL && sk != NULL && sn != NULL);
    CHECK(tamok_scheme_keygen_from_seed(s, seed, sizeof seed, pk, &pk_len, sk, &sk_len) == 0);
    CHECK(tamok_scheme_sign_with_rnd(s, sk, sk_len, m, sizeof m, rnd, sizeof rnd, sn, &sn_len) == 0);
    CHECK(tamok_scheme_verify(s, pk, pk_len, sn, sn_len, m, sizeof m) == 0);
    m[0] ^= 1;
    CHECK(tamok_scheme_verify(s, pk, pk_len, sn, sn_len, m, sizeof m) == -1);
    printf("set %s: pk %llu sk %llu sn %llu: signed and verified\n", tamok_scheme_name(s),
           (unsigned long long)pk_len, (unsigned long long)sk_len, (unsigned long long)sn_len);
    free(pk);
    free(sk);
    free(sn);
    return 0;
}
