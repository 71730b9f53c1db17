// SPDX-License-Identifier: Apache-2.0 OR MIT
// Valid (public key, signature, message) triples made in-process from fixed
// generator seeds, the same ones tests/fuzz/gen_seeds writes into the seed
// corpus. A harness that sees sig_verify accept anything that is not one of
// these has found an accepted forgery.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fuzz/sets.h"

namespace tamok::fuzz {

using Bytes = std::vector<uint8_t>;

struct Triple {
    Bytes pk, sk, sig, msg;
};

inline constexpr int kTriplesPerSet = 2;

// The triples of a set; computed on first use (it seeds drng_algorithm, so
// call it before a harness seeds the generator for its own input).
const std::vector<Triple>& known(const Set& set);

// The index of the known triple equal to (pk, sig, m), or -1.
int find_known(const Set& set, const uint8_t* pk, uint64_t pk_len, const uint8_t* sig, uint64_t sig_len,
               const uint8_t* m, uint64_t m_len);

// sig_verify, with its verdict held against the known triples: a triple that
// verifies must be known (else an accepted forgery), and a known one must
// verify. Returns the verdict.
int32_t checked_verify(const Set& set, const uint8_t* pk, uint64_t pk_len, const uint8_t* sig,
                       uint64_t sig_len, const uint8_t* m, uint64_t m_len);

// A heap copy of exactly n bytes, so that ASan flags any read past the end;
// bytes beyond the n available from src are zero.
Bytes exact(const uint8_t* src, std::size_t available, std::size_t n);

}  // namespace tamok::fuzz
