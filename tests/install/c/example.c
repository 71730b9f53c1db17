/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* Sign and verify with set B, randomness from the operating system. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>

#include <tamok/sign_b.h>

/* n bytes from the kernel; 0 on success. */
static int os_random(uint8_t *out, size_t n) {
    while (n > 0) {
        ssize_t got = getrandom(out, n, 0);
        if (got < 0) return -1;
        out += got;
        n -= (size_t)got;
    }
    return 0;
}

int main(void) {
    static uint8_t pk[TAMOK_B_PK_BYTES], sk[TAMOK_B_SK_BYTES], sn[TAMOK_B_SIG_BYTES];
    uint8_t seed[TAMOK_SIGN_SEED_BYTES], rnd[TAMOK_SIGN_RND_BYTES];
    uint64_t pk_len, sk_len, sn_len;
    const uint8_t msg[] = "attack at dawn";
    int ok;

    /* A key pair from 64 fresh bytes: no global state involved. */
    if (os_random(seed, sizeof seed) != 0) return 1;
    if (tamok_b_keygen_from_seed(seed, sizeof seed, pk, &pk_len, sk, &sk_len) != 0) return 1;
    memset(seed, 0, sizeof seed); /* the seed determines the secret key */

    /* One signature: 64 fresh bytes of randomness per call. */
    if (os_random(rnd, sizeof rnd) != 0) return 1;
    if (tamok_b_sign_with_rnd(sk, sk_len, msg, sizeof msg - 1, rnd, sizeof rnd, sn, &sn_len) != 0) return 1;

    /* Many verifications under one key: prepare it once. */
    tamok_b_prepared_pk *ppk = tamok_b_prepare_pk(pk, pk_len);
    if (ppk == NULL) return 1;
    ok = tamok_b_verify_prepared(ppk, sn, sn_len, msg, sizeof msg - 1) == 0;
    tamok_b_free_prepared_pk(ppk);

    /* A message in pieces (a file, say): one pass, no allocation. */
    tamok_b_stream st;
    if (tamok_b_verify_init(&st, pk, pk_len) != 0) return 1;
    tamok_b_stream_update(&st, msg, 7);
    tamok_b_stream_update(&st, msg + 7, sizeof msg - 1 - 7);
    ok = ok && tamok_b_verify_final(&st, pk, pk_len, sn, sn_len) == 0;

    memset(sk, 0, sizeof sk);
    printf("signature of %llu bytes: %s\n", (unsigned long long)sn_len, ok ? "valid" : "INVALID");
    return ok ? 0 : 1;
}
