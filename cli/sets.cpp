// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/sets.h"

namespace tamok::cli {
namespace {

SetOps view(uint64_t index) {
    const tamok_scheme* s = tamok_scheme_at(index);
    return {s, tamok_scheme_name(s)[0], static_cast<std::size_t>(tamok_scheme_pk_bytes(s)),
            static_cast<std::size_t>(tamok_scheme_sk_bytes(s)), static_cast<std::size_t>(tamok_scheme_sig_bytes(s))};
}

}  // namespace

const SetOps* find_set(char letter) {
    // One view per scheme of the library's table, in its order.
    static const SetOps views[3] = {view(0), view(1), view(2)};
    const char name[2] = {letter, '\0'};
    const tamok_scheme* s = tamok_scheme_by_name(name);
    if (s == nullptr) return nullptr;
    for (const SetOps& v : views) {
        if (v.scheme == s) return &v;
    }
    return nullptr;
}

}  // namespace tamok::cli
