/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * Sets A and C in one C program, by prefix. Both draw from the one global
 * generator: after seeding it, tamok_a_keygen takes the first 64 bytes and
 * tamok_c_keygen the next 64, as a private copy of the state shows. A set
 * library with a generator of its own would fail (never seeded: -1) or
 * repeat the first draw.
 */
#include <stdio.h>
#include <string.h>

#include <tamok/sign_a.h>
#include <tamok/sign_c.h>

static uint8_t pk_a[TAMOK_A_PK_BYTES], sk_a[TAMOK_A_SK_BYTES], sn_a[TAMOK_A_SIG_BYTES];
static uint8_t pk_c[TAMOK_C_PK_BYTES], sk_c[TAMOK_C_SK_BYTES], sn_c[TAMOK_C_SIG_BYTES];
static uint8_t pk_x[TAMOK_C_PK_BYTES], sk_x[TAMOK_C_SK_BYTES];

#define CHECK(cond)                                              \
    do {                                                         \
        if (!(cond)) {                                           \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                            \
        }                                                        \
    } while (0)

int main(void) {
    const uint8_t seed[40] = {9, 8, 7}; /* test input only */
    const uint8_t m[3] = {'a', 'b', 'c'};
    uint8_t draw[64];
    uint64_t pkl, skl, snl;
    drng_state copy;

    CHECK(init_random_number(&drng_algorithm, seed, sizeof seed) == 0);
    copy = drng_algorithm;

    CHECK(tamok_a_keygen(pk_a, &pkl, sk_a, &skl) == 0);
    CHECK(pkl == TAMOK_A_PK_BYTES && skl == TAMOK_A_SK_BYTES && tamok_a_get_pk_len_bytes() == pkl);
    get_random_number(&copy, draw, 512);
    CHECK(tamok_a_keygen_from_seed(draw, sizeof draw, pk_x, &pkl, sk_x, &skl) == 0);
    CHECK(memcmp(pk_x, pk_a, TAMOK_A_PK_BYTES) == 0);

    CHECK(tamok_c_keygen(pk_c, &pkl, sk_c, &skl) == 0);
    CHECK(pkl == TAMOK_C_PK_BYTES && skl == TAMOK_C_SK_BYTES && tamok_c_get_sn_len_bytes() == TAMOK_C_SIG_BYTES);
    get_random_number(&copy, draw, 512);
    CHECK(tamok_c_keygen_from_seed(draw, sizeof draw, pk_x, &pkl, sk_x, &skl) == 0);
    CHECK(memcmp(pk_x, pk_c, TAMOK_C_PK_BYTES) == 0);

    CHECK(tamok_a_sign(sk_a, TAMOK_A_SK_BYTES, m, sizeof m, sn_a, &snl) == 0 && snl == TAMOK_A_SIG_BYTES);
    CHECK(tamok_c_sign(sk_c, TAMOK_C_SK_BYTES, m, sizeof m, sn_c, &snl) == 0 && snl == TAMOK_C_SIG_BYTES);
    CHECK(tamok_a_verify(pk_a, TAMOK_A_PK_BYTES, sn_a, TAMOK_A_SIG_BYTES, m, sizeof m) == 0);
    CHECK(tamok_c_verify(pk_c, TAMOK_C_PK_BYTES, sn_c, TAMOK_C_SIG_BYTES, m, sizeof m) == 0);
    /* Each set refuses the other's signature (its length already differs). */
    CHECK(tamok_c_verify(pk_c, TAMOK_C_PK_BYTES, sn_a, TAMOK_A_SIG_BYTES, m, sizeof m) != 0);
    sn_c[100] ^= 1;
    CHECK(tamok_c_verify(pk_c, TAMOK_C_PK_BYTES, sn_c, TAMOK_C_SIG_BYTES, m, sizeof m) != 0);

    printf("sets A and C: one generator, signed and verified\n");
    return 0;
}
