// SPDX-License-Identifier: Apache-2.0 OR MIT
// The signing statistics of the counting build.
//
// The counters live in the set's namespace, so that counting builds of several
// sets can share one C++ program. A C program sees them under their plain
// names (<tamok/sign_stats.h>), which are second names of the same storage:
//   - ELF: weak aliases, so that a program linking one counting build gets
//     that build's counters and one linking several gets one set's;
//   - PE/COFF (MinGW-w64) and Mach-O: assembler symbols equal to the
//     namespaced ones (.set), exported from the DLL as data beside them.
//     Those formats have no weak alias of this kind, so there a program can
//     link the counting build of one set only (two would define each C
//     name twice).
#include "scheme/scheme.h"

#if !TAMOK_SIGN_COUNTING
#error "counters.cpp belongs to the counting build only"
#endif

namespace tamok::TAMOK_SCHEME_NS {

int32_t num_rounds = 0;
int32_t num_rejects_w = 0;
int32_t num_rejects_y = 0;
int32_t num_rejects_ct0 = 0;
int32_t num_rejects_hint = 0;
int32_t max_hint_weight = 0;

}  // namespace tamok::TAMOK_SCHEME_NS

// Itanium C++ ABI names of tamok::<set>::counting::<counter> (MinGW-w64's
// gcc and clang mangle by it too).
#define TAMOK_STR2_(x) #x
#define TAMOK_STR_(x) TAMOK_STR2_(x)
#define TAMOK_COUNTER_SYMBOL_(len, name) \
    "_ZN5tamok5" TAMOK_STR_(TAMOK_SET_NS) "8counting" #len #name "E"

#if defined(__ELF__)
#define TAMOK_C_COUNTER_(len, name) \
    TAMOK_SIGN_API extern int32_t name __attribute__((weak, alias(TAMOK_COUNTER_SYMBOL_(len, name))));
extern "C" {
#elif defined(__GNUC__) || defined(__clang__)
// The symbol prefix of C names: "_" on Mach-O, none on x86-64 Windows.
#define TAMOK_LABEL_(name) TAMOK_STR_(__USER_LABEL_PREFIX__) #name
#if defined(_WIN32)
// The linker directive that a dllexport definition would carry; the static
// library's objects carry it too, like every dllexport name of theirs.
#define TAMOK_EXPORT_DATA_(name) ".section .drectve\n .ascii \" -export:" #name ",data\"\n .text\n"
#else
#define TAMOK_EXPORT_DATA_(name) ""
#endif
#define TAMOK_C_COUNTER_(len, name)                                                  \
    __asm__(".globl " TAMOK_LABEL_(name) "\n .set " TAMOK_LABEL_(name) ", "          \
            TAMOK_STR_(__USER_LABEL_PREFIX__) TAMOK_COUNTER_SYMBOL_(len, name) "\n" \
            TAMOK_EXPORT_DATA_(name));
#else
#error "the counting build's C names need ELF aliases or a GNU assembler (see scheme/counters.cpp)"
#endif

TAMOK_C_COUNTER_(10, num_rounds)
TAMOK_C_COUNTER_(13, num_rejects_w)
TAMOK_C_COUNTER_(13, num_rejects_y)
TAMOK_C_COUNTER_(15, num_rejects_ct0)
TAMOK_C_COUNTER_(16, num_rejects_hint)
TAMOK_C_COUNTER_(15, max_hint_weight)

#if defined(__ELF__)
}
#endif
