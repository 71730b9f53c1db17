// SPDX-License-Identifier: Apache-2.0 OR MIT
// Markers for the constant-time check.
//
// Key generation and signing must not branch on, or index memory by, secret
// values, except where a decision is allowed to become public (a rejected
// signing attempt, the published signature). The check runs the library under
// valgrind memcheck with the secret inputs marked undefined: memcheck then
// reports every conditional jump, conditional move or address that depends on
// them. At the places where a secret-derived value may become public, the
// library calls ct_declassify on it, so that memcheck treats it as defined from
// there on; ct_classify marks memory secret again (the check programs use it on
// their inputs).
//
// Only a build that defines TAMOK_CT_CHECK (the check programs in tests/ct)
// turns these into memcheck client requests, which are a few no-op
// instructions outside valgrind. Everywhere else they compile to nothing, so
// the library neither changes nor depends on valgrind.
#pragma once

#include <cstddef>

#ifdef TAMOK_CT_CHECK
#include <valgrind/memcheck.h>
#endif

namespace tamok {

// Marks n bytes at p as public (defined) for the check.
inline void ct_declassify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef TAMOK_CT_CHECK
    (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#endif
}

// Marks n bytes at p as secret (undefined) for the check.
inline void ct_classify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef TAMOK_CT_CHECK
    (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#endif
}

// v, declassified: for a decision that is allowed to leak, e.g.
// if (ct_public(x >= bound)) ... In a normal build this is v itself.
template <class T>
inline T ct_public(T v) {
    ct_declassify(&v, sizeof v);
    return v;
}

}  // namespace tamok
