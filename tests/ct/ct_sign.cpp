// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key generation and signing of one set with every secret marked undefined,
// for valgrind memcheck (see CMakeLists.txt): any branch, conditional move or
// address that depends on a secret and was not declassified by the library is
// reported and fails the run.
//
// The secrets are the generator's V and C, which key generation draws from
// (nothing else is marked before it), and the secret part of the secret key
// (sign_seed, s, e, t0), which signing reads; rho and tr are public. The
// program itself only branches on public values, which it declassifies first.
//
// With the argument "portable" the library runs its portable kernels
// (TAMOK_SIGN_PORTABLE=1, set before its first call); otherwise the ones the
// CPU dispatches to, the AVX2 kernels where it has them. valgrind's virtual
// CPU reports no AVX-512, so the AVX-512 kernels never run here; ct_trace
// checks them (and the AVX2 ones) by instruction trace instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <valgrind/memcheck.h>

#include "params/set.h"
#include "tamok/sign.h"
#include "platform/ct.h"
#include "tests/ct/report.h"

namespace {

using tamok::ct_classify;
using tamok::ct_declassify;
constexpr const tamok::params::set& P = tamok::TAMOK_SET_NS::kParams;

tamok::ct_check::report report("ct_sign");

using tamok::ct_check::all_secret;

bool all_public(const uint8_t* p, size_t n) {
    std::vector<uint8_t> vbits(n);
    if (VALGRIND_GET_VBITS(p, vbits.data(), n) != 1) return false;
    for (uint8_t v : vbits) {
        if (v != 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Outside memcheck nothing would be checked: refuse to pass.
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "ct_sign: run this program under valgrind memcheck\n");
        return 1;
    }
    if (argc > 1) {
        if (std::strcmp(argv[1], "portable") != 0) {
            std::fprintf(stderr, "ct_sign: unknown argument '%s' (portable or none)\n", argv[1]);
            return 1;
        }
        setenv("TAMOK_SIGN_PORTABLE", "1", 1);
    }

    uint8_t seed[48];
    for (size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<uint8_t>(0x5a ^ (7 * i));
    report.expect(init_random_number(&drng_algorithm, seed, sizeof seed) == 0, "init_random_number failed");
    ct_classify(drng_algorithm.V, sizeof drng_algorithm.V);
    ct_classify(drng_algorithm.C, sizeof drng_algorithm.C);

    const auto pk_len = static_cast<size_t>(P.pk_len);
    const auto sk_len = static_cast<size_t>(P.sk_len);
    const auto sig_len = static_cast<size_t>(P.sig_len);
    std::vector<uint8_t> pk(pk_len), sk(sk_len), sn(sig_len);
    uint64_t pk_out = 0, sk_out = 0;

    const int32_t kg = sig_keygen(pk.data(), &pk_out, sk.data(), &sk_out);
    report.expect(kg == 0 && pk_out == pk_len && sk_out == sk_len, "sig_keygen failed");
    // The whole key pair derives from the generator's secret state.
    report.expect(all_secret(pk.data(), pk_len), "public key not derived from the generator state");
    report.expect(all_secret(sk.data(), sk_len), "secret key not derived from the generator state");

    // The public key and rho, tr are public; sign_seed and s, e, t0 stay secret.
    ct_declassify(pk.data(), pk_len);
    ct_declassify(sk.data(), sk_len);
    ct_classify(sk.data() + P.sk_sign_seed, static_cast<size_t>(P.seed_len));
    ct_classify(sk.data() + P.sk_s, sk_len - static_cast<size_t>(P.sk_s));

    const char* messages[] = {"", "constant-time check, second message"};
    for (const char* text : messages) {
        const auto* m = reinterpret_cast<const uint8_t*>(text);
        const size_t m_len = std::strlen(text);
        uint64_t sn_out = 0;
        const int32_t rc = sig_sign(sk.data(), sk_len, m, m_len, sn.data(), &sn_out);
        report.expect(rc == 0 && sn_out == sig_len, "sig_sign failed");
        if (rc != 0) continue;
        // The library declassified c_tilde (published); z = y + c s is packed
        // without a decision, so it still carries the secrets. (The hint
        // section is written by branches on the declassified hints.)
        report.expect(all_public(sn.data() + P.sig_ctilde, static_cast<size_t>(P.ctilde_len)),
               "c_tilde not declassified");
        report.expect(all_secret(sn.data() + P.sig_z, static_cast<size_t>(P.sig_h - P.sig_z)),
               "z not derived from the secrets");

        // The signature is published; verification works on public data.
        ct_declassify(sn.data(), sig_len);
        report.expect(sig_verify(pk.data(), pk_len, sn.data(), sig_len, m, m_len) == 0,
               "signature does not verify");
    }

    // The same key prepared once, and a signature from it with explicit
    // randomness (marked secret like the generator's state).
    sig_prepared_sk* psk = sig_prepare_sk(sk.data(), sk_len);
    report.expect(psk != nullptr, "sig_prepare_sk failed");
    if (psk != nullptr) {
        uint8_t rnd[TAMOK_SIGN_RND_BYTES];
        for (size_t i = 0; i < sizeof rnd; ++i) rnd[i] = static_cast<uint8_t>(0xc3 ^ (5 * i));
        ct_classify(rnd, sizeof rnd);
        const auto* m = reinterpret_cast<const uint8_t*>(messages[1]);
        const size_t m_len = std::strlen(messages[1]);
        uint64_t sn_out = 0;
        const int32_t rc = sig_sign_prepared(psk, m, m_len, rnd, sizeof rnd, sn.data(), &sn_out);
        report.expect(rc == 0 && sn_out == sig_len, "sig_sign_prepared failed");
        sig_free_prepared_sk(psk);
        if (rc == 0) {
            report.expect(all_secret(sn.data() + P.sig_z, static_cast<size_t>(P.sig_h - P.sig_z)),
                   "prepared: z not derived from the secrets");
            ct_declassify(sn.data(), sig_len);
            report.expect(sig_verify(pk.data(), pk_len, sn.data(), sig_len, m, m_len) == 0,
                   "prepared: signature does not verify");
        }
    }

    if (report.failures() == 0)
        std::printf("ct_sign: %zu signatures and one from the prepared key, no secret-dependent decision\n",
                    sizeof messages / sizeof messages[0]);
    return report.failures() == 0 ? 0 : 1;
}
