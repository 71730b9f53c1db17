// SPDX-License-Identifier: Apache-2.0 OR MIT
// The three parameter sets behind one table, so that every fuzz target covers
// all of them: the first input byte picks the set (set_for). One target per
// harness rather than per set keeps the CI time at one slot per harness, and
// the coverage feedback still separates the sets, whose code is compiled into
// different namespaces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tamok/sign_any.h"

namespace tamok::fuzz {

struct Set {
    char name;  // 'a', 'b', 'c'
    int k, omega;
    std::size_t pk_len, sk_len, sig_len;
    std::size_t sig_h, hint_bytes;  // offset and length of the hint section
    int max_attempts;               // signing attempts before sig_sign gives up

    // Every entry of the set, through its row of the run-time table
    // (tamok_scheme_keygen(scheme, ...) and so on).
    const tamok_scheme* scheme;

    // The counting build's sig_sign and its attempt counter.
    int32_t (*sign_counting)(const uint8_t* sk, uint64_t sk_len, const uint8_t* m, uint64_t m_len,
                             uint8_t* sn, uint64_t* sn_len);
    int32_t (*rounds)();

    // The library's hint decoder on hint_bytes bytes; h receives k * 1024
    // coefficients. And its encoder, for weight at most omega.
    int32_t (*unpack_hint)(int32_t* h, const uint8_t* in);
    void (*pack_hint)(uint8_t* out, const int32_t* h);

    // A new entry point is in the table already; it gets a target of its own
    // in CMakeLists.txt.
};

const Set& set_for(uint8_t selector);  // selector % 3
const Set& set_at(int i);              // 0, 1, 2

// Reports what failed and traps: libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* what);

}  // namespace tamok::fuzz

// Each set's entry, defined by set_glue.cpp compiled for that set.
namespace tamok::set_a::fuzz_glue { extern const ::tamok::fuzz::Set kSet; }
namespace tamok::set_b::fuzz_glue { extern const ::tamok::fuzz::Set kSet; }
namespace tamok::set_c::fuzz_glue { extern const ::tamok::fuzz::Set kSet; }
