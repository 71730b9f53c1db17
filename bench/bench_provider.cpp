// SPDX-License-Identifier: Apache-2.0 OR MIT
// Set B through the OpenSSL provider (EVP, as a program using libcrypto
// signs) against the library's direct calls, for a short and a long
// message: what the provider adds (the EVP context, the 64 bytes of
// randomness from OpenSSL's DRBG, the key's stream start) beside the
// scheme's own work. The goal is within 5 % for signing and verifying
// (one-shot verification through EVP runs under the key's prepared public
// key, so BM_verify_direct_prepared is its counterpart).
//
// Signing takes a varying number of attempts; every iteration signs a new
// message (its first 8 bytes count up) in both forms, so that the means
// cover the same spread of attempts.
#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <vector>

#include "tamok/sign_any.h"

namespace {

struct Fixture {
    const tamok_scheme* s = tamok_scheme_by_name("B");
    EVP_PKEY* pkey = nullptr;
    std::vector<uint8_t> pk = std::vector<uint8_t>(TAMOK_SCHEME_MAX_PK_BYTES);
    std::vector<uint8_t> sk = std::vector<uint8_t>(TAMOK_SCHEME_MAX_SK_BYTES);

    Fixture() {
        if (OSSL_PROVIDER_set_default_search_path(nullptr, TAMOK_PROVIDER_DIR) != 1 ||
            OSSL_PROVIDER_load(nullptr, "tamok") == nullptr || OSSL_PROVIDER_load(nullptr, "default") == nullptr) {
            ERR_print_errors_fp(stderr);
            std::abort();
        }
        uint8_t seed[64];
        for (int i = 0; i < 64; ++i) seed[i] = static_cast<uint8_t>(i);
        uint64_t pk_len = pk.size(), sk_len = sk.size();
        if (tamok_scheme_keygen_from_seed(s, seed, 64, pk.data(), &pk_len, sk.data(), &sk_len) != 0) std::abort();
        pk.resize(pk_len);
        sk.resize(sk_len);
        // The same key in OpenSSL, imported from its seed.
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "tamok-sign-b", nullptr);
        OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string("seed", seed, 64), OSSL_PARAM_construct_end()};
        if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 ||
            EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) != 1) {
            std::abort();
        }
        EVP_PKEY_CTX_free(ctx);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void next_message(std::vector<uint8_t>& m, uint64_t& n) {
    ++n;
    std::memcpy(m.data(), &n, sizeof n);
}

void BM_sign_direct(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> m(static_cast<std::size_t>(state.range(0)), 0x5a), sig(tamok_scheme_sig_bytes(f.s));
    uint8_t rnd[64] = {};
    uint64_t n = 0;
    for (auto _ : state) {
        next_message(m, n);
        std::memcpy(rnd, &n, sizeof n);
        uint64_t len = sig.size();
        if (tamok_scheme_sign_with_rnd(f.s, f.sk.data(), f.sk.size(), m.data(), m.size(), rnd, 64, sig.data(), &len) != 0)
            state.SkipWithError("sign");
        benchmark::DoNotOptimize(sig.data());
    }
}

void BM_sign_evp(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> m(static_cast<std::size_t>(state.range(0)), 0x5a), sig(tamok_scheme_sig_bytes(f.s));
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    uint64_t n = 0;
    for (auto _ : state) {
        next_message(m, n);
        std::size_t len = sig.size();
        if (EVP_DigestSignInit_ex(md, nullptr, nullptr, nullptr, nullptr, f.pkey, nullptr) != 1 ||
            EVP_DigestSign(md, sig.data(), &len, m.data(), m.size()) != 1)
            state.SkipWithError("EVP sign");
        benchmark::DoNotOptimize(sig.data());
    }
    EVP_MD_CTX_free(md);
}

// Streamed through EVP_DigestSignUpdate in 64 KiB pieces, as `pkeyutl -rawin` feeds a file.
void BM_sign_evp_stream(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> m(static_cast<std::size_t>(state.range(0)), 0x5a), sig(tamok_scheme_sig_bytes(f.s));
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    uint64_t n = 0;
    for (auto _ : state) {
        next_message(m, n);
        std::size_t len = sig.size();
        bool ok = EVP_DigestSignInit_ex(md, nullptr, nullptr, nullptr, nullptr, f.pkey, nullptr) == 1;
        for (std::size_t at = 0; ok && at < m.size(); at += 65536) {
            ok = EVP_DigestSignUpdate(md, m.data() + at, std::min<std::size_t>(65536, m.size() - at)) == 1;
        }
        if (!ok || EVP_DigestSignFinal(md, sig.data(), &len) != 1) state.SkipWithError("EVP stream sign");
        benchmark::DoNotOptimize(sig.data());
    }
    EVP_MD_CTX_free(md);
}

void BM_verify_direct(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> m(static_cast<std::size_t>(state.range(0)), 0x5a), sig(tamok_scheme_sig_bytes(f.s));
    uint8_t rnd[64] = {};
    uint64_t len = sig.size();
    tamok_scheme_sign_with_rnd(f.s, f.sk.data(), f.sk.size(), m.data(), m.size(), rnd, 64, sig.data(), &len);
    for (auto _ : state) {
        if (tamok_scheme_verify(f.s, f.pk.data(), f.pk.size(), sig.data(), len, m.data(), m.size()) != 0)
            state.SkipWithError("verify");
    }
}

// The provider verifies one-shot under a prepared public key (made at the
// key's first verification): its direct counterpart.
void BM_verify_direct_prepared(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> m(static_cast<std::size_t>(state.range(0)), 0x5a), sig(tamok_scheme_sig_bytes(f.s));
    uint8_t rnd[64] = {};
    uint64_t len = sig.size();
    tamok_scheme_sign_with_rnd(f.s, f.sk.data(), f.sk.size(), m.data(), m.size(), rnd, 64, sig.data(), &len);
    tamok_scheme_prepared_pk* ppk = tamok_scheme_prepare_pk(f.s, f.pk.data(), f.pk.size());
    for (auto _ : state) {
        if (tamok_scheme_verify_prepared(f.s, ppk, sig.data(), len, m.data(), m.size()) != 0)
            state.SkipWithError("verify");
    }
    tamok_scheme_free_prepared_pk(ppk);
}

void BM_verify_evp(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> m(static_cast<std::size_t>(state.range(0)), 0x5a), sig(tamok_scheme_sig_bytes(f.s));
    uint8_t rnd[64] = {};
    uint64_t len = sig.size();
    tamok_scheme_sign_with_rnd(f.s, f.sk.data(), f.sk.size(), m.data(), m.size(), rnd, 64, sig.data(), &len);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    for (auto _ : state) {
        if (EVP_DigestVerifyInit_ex(md, nullptr, nullptr, nullptr, nullptr, f.pkey, nullptr) != 1 ||
            EVP_DigestVerify(md, sig.data(), len, m.data(), m.size()) != 1)
            state.SkipWithError("EVP verify");
    }
    EVP_MD_CTX_free(md);
}

}  // namespace

BENCHMARK(BM_sign_direct)->Arg(64)->Arg(1 << 20)->MinTime(2.0);
BENCHMARK(BM_sign_evp)->Arg(64)->Arg(1 << 20)->MinTime(2.0);
BENCHMARK(BM_sign_evp_stream)->Arg(1 << 20)->MinTime(2.0);
BENCHMARK(BM_verify_direct)->Arg(64)->Arg(1 << 20)->MinTime(1.0);
BENCHMARK(BM_verify_direct_prepared)->Arg(64)->Arg(1 << 20)->MinTime(1.0);
BENCHMARK(BM_verify_evp)->Arg(64)->Arg(1 << 20)->MinTime(1.0);
