// SPDX-License-Identifier: Apache-2.0 OR MIT
// The three parameter sets behind one interface, so that the tool chooses a
// set by its letter at run time. Every entry is the library's run-time choice
// of set (<tamok/sign_any.h>); this view only adds the letter and the lengths
// as the tool's size type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tamok/sign.h"
#include "tamok/sign_any.h"

namespace tamok::cli {

struct SetOps {
    const tamok_scheme* scheme;
    char letter;  // 'A', 'B' or 'C'
    std::size_t pk_bytes;
    std::size_t sk_bytes;
    std::size_t sig_bytes;

    int32_t keygen_from_seed(const uint8_t* seed, uint64_t seed_len, uint8_t* pk, uint64_t* pk_len, uint8_t* sk,
                             uint64_t* sk_len) const {
        return tamok_scheme_keygen_from_seed(scheme, seed, seed_len, pk, pk_len, sk, sk_len);
    }
    int32_t sign_with_rnd(const uint8_t* sk, uint64_t sk_len, const uint8_t* m, uint64_t m_len, const uint8_t* rnd,
                          uint64_t rnd_len, uint8_t* sn, uint64_t* sn_len) const {
        return tamok_scheme_sign_with_rnd(scheme, sk, sk_len, m, m_len, rnd, rnd_len, sn, sn_len);
    }
    int32_t verify(const uint8_t* pk, uint64_t pk_len, const uint8_t* sn, uint64_t sn_len, const uint8_t* m,
                   uint64_t m_len) const {
        return tamok_scheme_verify(scheme, pk, pk_len, sn, sn_len, m, m_len);
    }
    int32_t sign_init(sig_stream* st, const uint8_t* sk, uint64_t sk_len) const {
        return tamok_scheme_sign_init(scheme, st, sk, sk_len);
    }
    int32_t verify_init(sig_stream* st, const uint8_t* pk, uint64_t pk_len) const {
        return tamok_scheme_verify_init(scheme, st, pk, pk_len);
    }
    int32_t stream_update(sig_stream* st, const uint8_t* m, uint64_t m_len) const {
        return tamok_scheme_stream_update(scheme, st, m, m_len);
    }
    int32_t sign_final(sig_stream* st, const uint8_t* sk, uint64_t sk_len, const uint8_t* rnd, uint64_t rnd_len,
                       uint8_t* sn, uint64_t* sn_len) const {
        return tamok_scheme_sign_final(scheme, st, sk, sk_len, rnd, rnd_len, sn, sn_len);
    }
    int32_t verify_final(sig_stream* st, const uint8_t* pk, uint64_t pk_len, const uint8_t* sn,
                         uint64_t sn_len) const {
        return tamok_scheme_verify_final(scheme, st, pk, pk_len, sn, sn_len);
    }
    // The whole-message entries on the global generator (the kat command).
    int32_t keygen(uint8_t* pk, uint64_t* pk_len, uint8_t* sk, uint64_t* sk_len) const {
        return tamok_scheme_keygen(scheme, pk, pk_len, sk, sk_len);
    }
    int32_t sign(const uint8_t* sk, uint64_t sk_len, const uint8_t* m, uint64_t m_len, uint8_t* sn,
                 uint64_t* sn_len) const {
        return tamok_scheme_sign(scheme, sk, sk_len, m, m_len, sn, sn_len);
    }
    // The public key of a genuine secret key (pubkey; whether a pair belongs together).
    int32_t public_key_from_secret(const uint8_t* sk, uint64_t sk_len, uint8_t* pk, uint64_t* pk_len) const {
        return tamok_scheme_public_key_from_secret(scheme, sk, sk_len, pk, pk_len);
    }
};

// The set of letter 'A', 'B' or 'C' (lower case accepted), nullptr otherwise.
const SetOps* find_set(char letter);

// The largest key and signature lengths of all sets (buffer sizes).
inline constexpr uint64_t kMaxPkBytes = TAMOK_SCHEME_MAX_PK_BYTES;
inline constexpr uint64_t kMaxSkBytes = TAMOK_SCHEME_MAX_SK_BYTES;
inline constexpr uint64_t kMaxSigBytes = TAMOK_SCHEME_MAX_SIG_BYTES;

}  // namespace tamok::cli
