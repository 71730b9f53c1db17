// SPDX-License-Identifier: Apache-2.0 OR MIT
// The signing statistics of the counting build.
//
// The counters live in the set's namespace, so that counting builds of several
// sets can share one C++ program. A C program sees them under their plain
// names (<tamok/sign_stats.h>) through weak aliases: a program that links one
// counting build gets that build's counters.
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

// Itanium C++ ABI names of tamok::<set>::counting::<counter>.
#define TAMOK_STR2_(x) #x
#define TAMOK_STR_(x) TAMOK_STR2_(x)
#define TAMOK_COUNTER_SYMBOL_(len, name) \
    "_ZN5tamok5" TAMOK_STR_(TAMOK_SET_NS) "8counting" #len #name "E"
#define TAMOK_C_COUNTER_(len, name) \
    TAMOK_SIGN_API extern int32_t name __attribute__((weak, alias(TAMOK_COUNTER_SYMBOL_(len, name))));

extern "C" {
TAMOK_C_COUNTER_(10, num_rounds)
TAMOK_C_COUNTER_(13, num_rejects_w)
TAMOK_C_COUNTER_(13, num_rejects_y)
TAMOK_C_COUNTER_(15, num_rejects_ct0)
TAMOK_C_COUNTER_(16, num_rejects_hint)
TAMOK_C_COUNTER_(15, max_hint_weight)
}
