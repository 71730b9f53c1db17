// SPDX-License-Identifier: Apache-2.0 OR MIT
// The three parameter sets behind one table, so that the tool chooses a set
// by its letter at run time.
#pragma once

#include <cstdint>

#include "tamok/sign.h"

namespace tamok::cli {

struct SetOps {
    char letter;  // 'A', 'B' or 'C'
    uint64_t pk_bytes;
    uint64_t sk_bytes;
    uint64_t sig_bytes;
    int32_t (*keygen_from_seed)(const uint8_t* seed, uint64_t seed_len, uint8_t* pk, uint64_t* pk_len,
                                uint8_t* sk, uint64_t* sk_len);
    int32_t (*sign_init)(sig_stream* st, const uint8_t* sk, uint64_t sk_len);
    int32_t (*verify_init)(sig_stream* st, const uint8_t* pk, uint64_t pk_len);
    int32_t (*stream_update)(sig_stream* st, const uint8_t* m, uint64_t m_len);
    int32_t (*sign_final)(sig_stream* st, const uint8_t* sk, uint64_t sk_len, const uint8_t* rnd,
                          uint64_t rnd_len, uint8_t* sn, uint64_t* sn_len);
    int32_t (*verify_final)(sig_stream* st, const uint8_t* pk, uint64_t pk_len, const uint8_t* sn,
                            uint64_t sn_len);
    // The whole-message entries on the global generator (the kat command)
    // and plain verification (tests of the tool against the library).
    int32_t (*keygen)(uint8_t* pk, uint64_t* pk_len, uint8_t* sk, uint64_t* sk_len);
    int32_t (*sign)(const uint8_t* sk, uint64_t sk_len, const uint8_t* m, uint64_t m_len, uint8_t* sn,
                    uint64_t* sn_len);
    int32_t (*sign_with_rnd)(const uint8_t* sk, uint64_t sk_len, const uint8_t* m, uint64_t m_len,
                             const uint8_t* rnd, uint64_t rnd_len, uint8_t* sn, uint64_t* sn_len);
    int32_t (*verify)(const uint8_t* pk, uint64_t pk_len, const uint8_t* sn, uint64_t sn_len,
                      const uint8_t* m, uint64_t m_len);
    // The public key of a genuine secret key (whether a pair belongs together).
    int32_t (*public_key_from_secret)(const uint8_t* sk, uint64_t sk_len, uint8_t* pk, uint64_t* pk_len);
};

// The set of letter 'A', 'B' or 'C' (lower case accepted), nullptr otherwise.
const SetOps* find_set(char letter);

// The largest key and signature lengths of all sets (buffer sizes).
inline constexpr uint64_t kMaxPkBytes = 5184;
inline constexpr uint64_t kMaxSkBytes = 11776;
inline constexpr uint64_t kMaxSigBytes = 14713;

}  // namespace tamok::cli
