// SPDX-License-Identifier: Apache-2.0 OR MIT
// The list of tables of this build and the one-time choice between them.
#include <cstring>

#include "native/api.h"
#include "native/portable/kernels.h"
#include "native/testing.h"
#include "native/x86_64/tables.h"
#include "platform/cpu.h"

namespace tamok::native {
namespace {

// Portable first; a new backend adds its table here and its case to active().
constexpr const backend* kAll[] = {
    &portable::kTable,
#if TAMOK_HAVE_AVX2
    &x86_64::portable_rorx,
    &x86_64::avx2,
#endif
#if TAMOK_HAVE_AVX512
    &x86_64::avx512,
#endif
};

const backend& choose() {
#if TAMOK_HAVE_AVX512
    if (cpu::use_avx512()) return x86_64::avx512;
#endif
#if TAMOK_HAVE_AVX2
    if (cpu::use_avx2()) return x86_64::avx2;
    if (cpu::avx2_supported()) return x86_64::portable_rorx;
#endif
    return portable::kTable;
}

}  // namespace

namespace {
// Initialised once (thread-safe); later calls only load the pointer.
const backend*& chosen() {
    static const backend* table = &choose();
    return table;
}
}  // namespace

const backend& active() { return *chosen(); }

void testing::replace_active(const backend& t) { chosen() = &t; }

const backend& portable() { return portable::kTable; }

std::span<const backend* const> all() { return kAll; }

const backend* find(const char* name) {
    for (const backend* b : kAll) {
        if (std::strcmp(b->name, name) == 0) return b->runs() ? b : nullptr;
    }
    return nullptr;
}

}  // namespace tamok::native
