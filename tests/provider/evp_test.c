/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * evp_test MODULE_DIR: the provider through EVP, loaded with
 * OSSL_PROVIDER_load, for every set, checked against the library's own
 * entries: signatures made through EVP (one-shot, streamed in pieces, and
 * EVP_PKEY_sign) verify with tamok_scheme_verify and the library's
 * signatures verify through EVP; a key imported from its seed is the
 * library's key pair of that seed; a key from a secret key alone gets its
 * public key and no PKCS#8; a digest, a short buffer, a wrong seed and a
 * forged secret key are refused with an error on the queue.
 *
 * evp_test MODULE_DIR CASES_DIR: the malformed files of malformed.py
 * through OSSL_DECODER: each refused with the reason its table names (or,
 * for the valid ones, read).
 */
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tamok/sign_any.h"

static int failures;

#define CHECK(cond, ...)                                  \
    do {                                                  \
        if (!(cond)) {                                    \
            fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                 \
            fprintf(stderr, "\n");                        \
            ERR_print_errors_fp(stderr);                  \
            failures++;                                   \
        }                                                 \
    } while (0)

/* The last error's reason string contains want; the queue is cleared. */
static int error_says(const char *want) {
    const char *data = NULL;
    int flags = 0;
    unsigned long e = ERR_peek_last_error_data(&data, &flags);
    char buf[512];
    ERR_error_string_n(e, buf, sizeof buf);
    int ok = e != 0 && (strstr(buf, want) != NULL || (data != NULL && strstr(data, want) != NULL));
    if (!ok) fprintf(stderr, "expected an error saying '%s', got '%s' '%s'\n", want, buf, data ? data : "");
    ERR_clear_error();
    return ok;
}

static EVP_PKEY *from_params(const char *alg, int selection, const char *name1, const unsigned char *v1, size_t n1,
                             const char *name2, const unsigned char *v2, size_t n2) {
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(NULL, alg, "provider=tamok");
    EVP_PKEY *pkey = NULL;
    OSSL_PARAM params[3];
    size_t n = 0;
    params[n++] = OSSL_PARAM_construct_octet_string(name1, (void *)v1, n1);
    if (name2 != NULL) params[n++] = OSSL_PARAM_construct_octet_string(name2, (void *)v2, n2);
    params[n] = OSSL_PARAM_construct_end();
    if (ctx == NULL || EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &pkey, selection, params) != 1) {
        EVP_PKEY_free(pkey);
        pkey = NULL;
    }
    EVP_PKEY_CTX_free(ctx);
    return pkey;
}

static size_t octets(const EVP_PKEY *pkey, const char *name, unsigned char *buf, size_t size) {
    size_t len = 0;
    if (EVP_PKEY_get_octet_string_param(pkey, name, buf, size, &len) != 1) return 0;
    return len;
}

static int evp_sign(EVP_PKEY *pkey, const unsigned char *m, size_t m_len, size_t piece, unsigned char *sig,
                    size_t *sig_len) {
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    int ok = EVP_DigestSignInit_ex(md, NULL, NULL, NULL, NULL, pkey, NULL) == 1;
    if (ok && piece == 0) {
        ok = EVP_DigestSign(md, sig, sig_len, m, m_len) == 1;
    } else if (ok) {
        for (size_t at = 0; ok && at < m_len; at += piece) {
            ok = EVP_DigestSignUpdate(md, m + at, at + piece <= m_len ? piece : m_len - at) == 1;
        }
        size_t need = 0;
        ok = ok && EVP_DigestSignFinal(md, NULL, &need) == 1 && need <= *sig_len;
        ok = ok && EVP_DigestSignFinal(md, sig, sig_len) == 1;
    }
    EVP_MD_CTX_free(md);
    return ok;
}

static int evp_verify(EVP_PKEY *pkey, const unsigned char *m, size_t m_len, size_t piece, const unsigned char *sig,
                      size_t sig_len) {
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    int ok = EVP_DigestVerifyInit_ex(md, NULL, NULL, NULL, NULL, pkey, NULL) == 1;
    if (ok && piece == 0) {
        ok = EVP_DigestVerify(md, sig, sig_len, m, m_len) == 1;
    } else if (ok) {
        for (size_t at = 0; ok && at < m_len; at += piece) {
            ok = EVP_DigestVerifyUpdate(md, m + at, at + piece <= m_len ? piece : m_len - at) == 1;
        }
        ok = ok && EVP_DigestVerifyFinal(md, sig, sig_len) == 1;
    }
    EVP_MD_CTX_free(md);
    ERR_clear_error();
    return ok;
}

static void check_set(uint64_t index) {
    const tamok_scheme *s = tamok_scheme_at(index);
    char alg[32];
    snprintf(alg, sizeof alg, "tamok-sign-%c", 'a' + (int)index);
    const size_t pk_bytes = (size_t)tamok_scheme_pk_bytes(s), sk_bytes = (size_t)tamok_scheme_sk_bytes(s),
                 sig_bytes = (size_t)tamok_scheme_sig_bytes(s);
    static unsigned char pk[TAMOK_SCHEME_MAX_PK_BYTES], sk[TAMOK_SCHEME_MAX_SK_BYTES], sig[TAMOK_SCHEME_MAX_SIG_BYTES],
        got[TAMOK_SCHEME_MAX_SK_BYTES];
    unsigned char seed[64], rnd[64];
    static unsigned char m[300000];
    for (size_t i = 0; i < sizeof m; ++i) m[i] = (unsigned char)(i * 131 + index);
    for (size_t i = 0; i < 64; ++i) seed[i] = (unsigned char)(i + 7 * index), rnd[i] = (unsigned char)(255 - i);

    /* Generated through EVP: parameters, and every signature path against the library. */
    EVP_PKEY *gen = NULL;
    EVP_PKEY_CTX *gctx = EVP_PKEY_CTX_new_from_name(NULL, alg, NULL);
    CHECK(gctx != NULL && EVP_PKEY_keygen_init(gctx) == 1 && EVP_PKEY_generate(gctx, &gen) == 1, "%s: generate", alg);
    EVP_PKEY_CTX_free(gctx);
    if (gen == NULL) return;
    CHECK(EVP_PKEY_is_a(gen, alg), "%s: key type", alg);
    CHECK(EVP_PKEY_get_size(gen) == (int)sig_bytes, "%s: max size %d", alg, EVP_PKEY_get_size(gen));
    CHECK(EVP_PKEY_get_bits(gen) == (int)(8 * pk_bytes), "%s: bits %d", alg, EVP_PKEY_get_bits(gen));
    CHECK(octets(gen, OSSL_PKEY_PARAM_PUB_KEY, pk, sizeof pk) == pk_bytes, "%s: public key", alg);
    const size_t pieces[] = {0, 1000, 65536, 299999};
    for (size_t i = 0; i < sizeof pieces / sizeof pieces[0]; ++i) {
        size_t len = sig_bytes;
        CHECK(evp_sign(gen, m, sizeof m, pieces[i], sig, &len) && len == sig_bytes, "%s: sign in pieces of %zu", alg,
              pieces[i]);
        CHECK(tamok_scheme_verify(s, pk, pk_bytes, sig, len, m, sizeof m) == 0, "%s: library rejects EVP's signature",
              alg);
        CHECK(evp_verify(gen, m, sizeof m, pieces[(i + 1) % 4], sig, len), "%s: EVP rejects EVP's signature", alg);
        sig[len / 2] ^= 1;
        CHECK(!evp_verify(gen, m, sizeof m, pieces[i], sig, len), "%s: EVP accepts a changed signature", alg);
        CHECK(!evp_verify(gen, m, sizeof m - 1, pieces[i], sig, len), "%s: EVP accepts a shorter message", alg);
    }
    /* EVP_PKEY_sign / EVP_PKEY_verify: the whole message. */
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(NULL, gen, NULL);
        size_t len = sig_bytes;
        CHECK(ctx != NULL && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_sign(ctx, sig, &len, m, 1000) == 1,
              "%s: EVP_PKEY_sign", alg);
        CHECK(tamok_scheme_verify(s, pk, pk_bytes, sig, len, m, 1000) == 0, "%s: EVP_PKEY_sign's signature", alg);
        CHECK(EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_verify(ctx, sig, len, m, 1000) == 1, "%s: EVP_PKEY_verify",
              alg);
        len = sig_bytes - 1;
        CHECK(EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_sign(ctx, sig, &len, m, 1000) != 1 &&
                  error_says("a signature takes"),
              "%s: a short signature buffer", alg);
        EVP_PKEY_CTX_free(ctx);
    }
    /* A digest is refused. */
    {
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        CHECK(EVP_DigestSignInit_ex(md, NULL, "SHA256", NULL, NULL, gen, NULL) != 1 && error_says("no digest"),
              "%s: SHA256 accepted", alg);
        EVP_MD_CTX_free(md);
    }

    /* From a seed: the library's key pair of that seed; its signatures verify through EVP. */
    uint64_t pk_len = pk_bytes, sk_len = sk_bytes, sig_len = sig_bytes;
    CHECK(tamok_scheme_keygen_from_seed(s, seed, 64, pk, &pk_len, sk, &sk_len) == 0, "%s: library keygen", alg);
    EVP_PKEY *seeded = from_params(alg, EVP_PKEY_KEYPAIR, "seed", seed, 64, NULL, NULL, 0);
    CHECK(seeded != NULL, "%s: import of a seed", alg);
    if (seeded != NULL) {
        CHECK(octets(seeded, OSSL_PKEY_PARAM_PUB_KEY, got, sizeof got) == pk_bytes && memcmp(got, pk, pk_bytes) == 0,
              "%s: the seed's public key", alg);
        CHECK(tamok_scheme_sign_with_rnd(s, sk, sk_len, m, 5000, rnd, 64, sig, &sig_len) == 0, "%s: library sign", alg);
        CHECK(evp_verify(seeded, m, 5000, 0, sig, sig_len) && evp_verify(seeded, m, 5000, 7, sig, sig_len),
              "%s: EVP rejects the library's signature", alg);
        CHECK(!EVP_PKEY_eq(seeded, gen), "%s: two keys equal", alg);
    }
    /* The seed with another key's public key. */
    {
        unsigned char other[TAMOK_SCHEME_MAX_PK_BYTES];
        CHECK(octets(gen, OSSL_PKEY_PARAM_PUB_KEY, other, sizeof other) == pk_bytes, "%s: public key", alg);
        EVP_PKEY *bad = from_params(alg, EVP_PKEY_KEYPAIR, "seed", seed, 64, OSSL_PKEY_PARAM_PUB_KEY, other, pk_bytes);
        CHECK(bad == NULL && error_says("does not match"), "%s: a seed with another public key", alg);
        EVP_PKEY_free(bad);
        bad = from_params(alg, EVP_PKEY_KEYPAIR, "seed", seed, 63, NULL, NULL, 0);
        CHECK(bad == NULL && error_says("seed of 63 bytes"), "%s: a 63-byte seed", alg);
        EVP_PKEY_free(bad);
    }
    /* A secret key alone: its public key recomputed; no seed, so no PKCS#8, but SPKI. */
    {
        EVP_PKEY *fromsk = from_params(alg, EVP_PKEY_KEYPAIR, OSSL_PKEY_PARAM_PRIV_KEY, sk, sk_len, NULL, NULL, 0);
        CHECK(fromsk != NULL, "%s: import of a secret key", alg);
        if (fromsk != NULL) {
            CHECK(octets(fromsk, OSSL_PKEY_PARAM_PUB_KEY, got, sizeof got) == pk_bytes &&
                      memcmp(got, pk, pk_bytes) == 0,
                  "%s: the secret key's public key", alg);
            CHECK(seeded != NULL && EVP_PKEY_eq(fromsk, seeded) == 1, "%s: match", alg);
            size_t len = sig_bytes;
            CHECK(evp_sign(fromsk, m, 100, 0, sig, &len) && tamok_scheme_verify(s, pk, pk_bytes, sig, len, m, 100) == 0,
                  "%s: signing with a key from a secret key", alg);
            OSSL_ENCODER_CTX *ec = OSSL_ENCODER_CTX_new_for_pkey(fromsk, EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo", NULL);
            unsigned char *der = NULL;
            size_t der_len = 0;
            CHECK(ec != NULL && OSSL_ENCODER_to_data(ec, &der, &der_len) != 1 && error_says("seed"),
                  "%s: PKCS#8 of a key without its seed", alg);
            OSSL_ENCODER_CTX_free(ec);
            OPENSSL_free(der);
            EVP_PKEY *dup = EVP_PKEY_dup(fromsk);
            CHECK(dup != NULL && EVP_PKEY_eq(dup, fromsk) == 1, "%s: dup", alg);
            EVP_PKEY_free(dup);
        }
        EVP_PKEY_free(fromsk);
        sk[sk_len - 1] ^= 1; /* t0's last byte: no longer this key's */
        EVP_PKEY *forged = from_params(alg, EVP_PKEY_KEYPAIR, OSSL_PKEY_PARAM_PRIV_KEY, sk, sk_len, NULL, NULL, 0);
        CHECK(forged == NULL && error_says("not a genuine secret key"), "%s: a changed secret key", alg);
        EVP_PKEY_free(forged);
        forged = from_params(alg, EVP_PKEY_KEYPAIR, OSSL_PKEY_PARAM_PRIV_KEY, sk, sk_len - 1, NULL, NULL, 0);
        CHECK(forged == NULL && error_says("secret key of"), "%s: a short secret key", alg);
        EVP_PKEY_free(forged);
    }
    /* PKCS#8 and SPKI round trips through the encoders and decoders. */
    if (seeded != NULL) {
        const char *structures[] = {"PrivateKeyInfo", "SubjectPublicKeyInfo"};
        const int selections[] = {EVP_PKEY_KEYPAIR, EVP_PKEY_PUBLIC_KEY};
        for (int i = 0; i < 2; ++i) {
            OSSL_ENCODER_CTX *ec = OSSL_ENCODER_CTX_new_for_pkey(seeded, selections[i], "DER", structures[i], NULL);
            unsigned char *der = NULL;
            size_t der_len = 0;
            CHECK(ec != NULL && OSSL_ENCODER_to_data(ec, &der, &der_len) == 1, "%s: encode %s", alg, structures[i]);
            EVP_PKEY *back = NULL;
            OSSL_DECODER_CTX *dc =
                OSSL_DECODER_CTX_new_for_pkey(&back, "DER", structures[i], alg, selections[i], NULL, NULL);
            const unsigned char *p = der;
            size_t left = der_len;
            CHECK(dc != NULL && OSSL_DECODER_from_data(dc, &p, &left) == 1 && back != NULL,
                  "%s: decode %s", alg, structures[i]);
            CHECK(back != NULL && EVP_PKEY_eq(back, seeded) == 1, "%s: %s round trip", alg, structures[i]);
            if (back != NULL && i == 0) {
                OSSL_PARAM *exported = NULL;
                const OSSL_PARAM *ps = NULL;
                const void *back_seed = NULL;
                size_t back_len = 0;
                CHECK(EVP_PKEY_todata(back, EVP_PKEY_KEYPAIR, &exported) == 1 &&
                          (ps = OSSL_PARAM_locate_const(exported, "seed")) != NULL &&
                          OSSL_PARAM_get_octet_string_ptr(ps, &back_seed, &back_len) == 1 && back_len == 64 &&
                          memcmp(back_seed, seed, 64) == 0,
                      "%s: the seed back from PKCS#8", alg);
                OSSL_PARAM_free(exported);
            }
            EVP_PKEY_free(back);
            OSSL_DECODER_CTX_free(dc);
            OSSL_ENCODER_CTX_free(ec);
            OPENSSL_free(der);
        }
    }
    EVP_PKEY_free(seeded);
    EVP_PKEY_free(gen);
}

/* Each line of CASES_DIR/table: "file|kind|reason". */
static void check_cases(const char *dir) {
    char path[4096], line[512];
    snprintf(path, sizeof path, "%s/table", dir);
    FILE *table = fopen(path, "r");
    CHECK(table != NULL, "no %s", path);
    if (table == NULL) return;
    int n = 0;
    while (fgets(line, sizeof line, table) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        char *kind = strchr(line, '|');
        char *reason = kind != NULL ? strchr(kind + 1, '|') : NULL;
        if (reason == NULL) continue;
        *kind++ = '\0';
        *reason++ = '\0';
        static unsigned char data[65536];
        snprintf(path, sizeof path, "%s/%s", dir, line);
        FILE *f = fopen(path, "rb");
        size_t len = f != NULL ? fread(data, 1, sizeof data, f) : 0;
        if (f != NULL) fclose(f);
        EVP_PKEY *pkey = NULL;
        int selection = strstr(kind, "pub") != NULL ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR;
        OSSL_DECODER_CTX *dc = OSSL_DECODER_CTX_new_for_pkey(&pkey, NULL, NULL, NULL, selection, NULL, NULL);
        const unsigned char *p = data;
        const int ok = dc != NULL && OSSL_DECODER_from_data(dc, &p, &len) == 1 && pkey != NULL;
        if (strncmp(kind, "good", 4) == 0) {
            CHECK(ok, "%s: a valid file was refused", line);
            ERR_clear_error();
        } else {
            CHECK(!ok && pkey == NULL, "%s: read as a key", line);
            CHECK(error_says(reason), "%s: the reason", line);
        }
        EVP_PKEY_free(pkey);
        OSSL_DECODER_CTX_free(dc);
        n++;
    }
    fclose(table);
    CHECK(n > 10, "only %d cases", n);
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: evp_test MODULE_DIR [CASES_DIR]\n");
        return 2;
    }
    if (OSSL_PROVIDER_set_default_search_path(NULL, argv[1]) != 1) return 2;
    OSSL_PROVIDER *tamok = OSSL_PROVIDER_load(NULL, "tamok");
    OSSL_PROVIDER *dflt = OSSL_PROVIDER_load(NULL, "default");
    if (tamok == NULL || dflt == NULL) {
        ERR_print_errors_fp(stderr);
        return 1;
    }
    if (argc == 3) {
        check_cases(argv[2]);
    } else {
        for (uint64_t i = 0; tamok_scheme_at(i) != NULL; ++i) check_set(i);
    }
    OSSL_PROVIDER_unload(tamok);
    OSSL_PROVIDER_unload(dflt);
    if (failures != 0) {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf(argc == 3 ? "evp_test: every malformed file refused with its reason\n"
                     : "evp_test: sets A, B and C through EVP agree with the library\n");
    return 0;
}
