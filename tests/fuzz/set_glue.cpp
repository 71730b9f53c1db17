// SPDX-License-Identifier: Apache-2.0 OR MIT
// One set's row of the table in sets.h: what the run-time table of
// <tamok/sign_any.h> does not hold (the set's hint codec, its counting
// build and its layout); compiled once per set.
#include <numeric>

#include "encode/hint.h"
#include "tamok/sign_sets.hpp"
#include "tests/fuzz/sets.h"

namespace tamok::TAMOK_SET_NS::fuzz_glue {

namespace {

// The set's index in the run-time table (A, B, C).
#if defined(TAMOK_SIGN_SET_A)
constexpr uint64_t kIndex = 0;
#elif defined(TAMOK_SIGN_SET_B)
constexpr uint64_t kIndex = 1;
#else
constexpr uint64_t kIndex = 2;
#endif

// Builds one entry of the fuzzing table, kSet, from the functions and constants of the parameter
// set this compilation selects. Functions whose signatures already match the table go in directly.
// The small wrappers cover the rest: they convert between flat coefficient arrays and ring, or
// between void* and the prepared-key types. A pointer from prepare_pk or prepare_sk goes to the
// verify or sign wrapper of the same entry, and last to the matching free function.
static_assert(sizeof(ring) == sizeof(int32_t) * TAMOK_N * TAMOK_K, "ring is k polys of N coefficients");

// h must have room for TAMOK_K * TAMOK_N values, laid out polynomial after polynomial: coefficient
// 5 of polynomial 2 lands at h[2 * TAMOK_N + 5]. The decoder's result is passed on unchanged, and
// that, not h, tells whether the input was accepted.
int32_t unpack_hint(int32_t* h, const uint8_t* in) {
    ring r;
    const int32_t rc = ring_unpack_hint(&r, in);
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) h[j * TAMOK_N + i] = r.x[j].coeffs[i];
    }
    return rc;
}

// Reads h in the layout unpack_hint writes. It has no result, so the caller must keep to the
// weight limit itself.
void pack_hint(uint8_t* out, const int32_t* h) {
    ring r;
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) r.x[j].coeffs[i] = h[j * TAMOK_N + i];
    }
    ring_pack_hint(out, &r);
}

int32_t rounds() { return counting::num_rounds; }

}  // namespace

const ::tamok::fuzz::Set kSet = {
    .name = static_cast<char>('a' + kIndex),
    .k = TAMOK_K,
    .omega = TAMOK_SIGN_OMEGA,
    .pk_len = TAMOK_SIGN_PK_LEN,
    .sk_len = TAMOK_SIGN_SK_LEN,
    .sig_len = TAMOK_SIGN_SIG_LEN,
    .sig_h = static_cast<std::size_t>(kParams.sig_h),
    .hint_bytes = static_cast<std::size_t>(kParams.hint_bytes),
    .max_attempts = 256 / std::gcd(TAMOK_K, 256),
    .scheme = tamok_scheme_at(kIndex),
    .sign_counting = counting::sig_sign,
    .rounds = rounds,
    .unpack_hint = unpack_hint,
    .pack_hint = pack_hint,
};

}  // namespace tamok::TAMOK_SET_NS::fuzz_glue
