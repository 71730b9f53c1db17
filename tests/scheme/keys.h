// SPDX-License-Identifier: Apache-2.0 OR MIT
// Shared fixture pieces for the scheme tests of one parameter set.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "scheme/scheme.h"

namespace tamok::TAMOK_SCHEME_NS::testing {

using pk_bytes = std::array<uint8_t, TAMOK_SIGN_PK_LEN>;
using sk_bytes = std::array<uint8_t, TAMOK_SIGN_SK_LEN>;
using sn_bytes = std::array<uint8_t, TAMOK_SIGN_SIG_LEN>;

// Fills the seed with tag * 31 + i modulo 256, so tag 1 gives the bytes 31 to 62. Calling it again
// with the same tag restarts the same random stream, which the reproducibility tests rely on. A
// failed ASSERT here returns from this function only; the calling test carries on.
inline void seed_generator(uint8_t tag) {
    uint8_t seed[32];
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(tag * 31 + i);
    ASSERT_EQ(init_random_number(&drng_algorithm, seed, sizeof seed), 0);
}

struct key_pair {
    pk_bytes pk;
    sk_bytes sk;
};

// Uses EXPECT because ASSERT needs a function that returns void. A failed key generation is
// therefore recorded and whatever the arrays hold is still returned.
inline key_pair make_keys() {
    key_pair k{};
    uint64_t pk_len = 0, sk_len = 0;
    EXPECT_EQ(sig_keygen(k.pk.data(), &pk_len, k.sk.data(), &sk_len), 0);
    EXPECT_EQ(pk_len, static_cast<uint64_t>(TAMOK_SIGN_PK_LEN));
    EXPECT_EQ(sk_len, static_cast<uint64_t>(TAMOK_SIGN_SK_LEN));
    return k;
}

inline sn_bytes sign(const key_pair& k, const std::vector<uint8_t>& m) {
    sn_bytes sn{};
    uint64_t sn_len = 0;
    EXPECT_EQ(sig_sign(k.sk.data(), k.sk.size(), m.data(), m.size(), sn.data(), &sn_len), 0);
    EXPECT_EQ(sn_len, static_cast<uint64_t>(TAMOK_SIGN_SIG_LEN));
    return sn;
}

// Passes the full array sizes, so tests of wrong lengths call sig_verify directly.
inline int verify(const key_pair& k, const sn_bytes& sn, const std::vector<uint8_t>& m) {
    return sig_verify(k.pk.data(), k.pk.size(), sn.data(), sn.size(), m.data(), m.size());
}

}  // namespace tamok::TAMOK_SCHEME_NS::testing
