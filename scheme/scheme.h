// SPDX-License-Identifier: Apache-2.0 OR MIT
// Internal declarations of the scheme layer.
//
// The scheme sources are compiled twice per set: into tamok::set_X (plain) and,
// with TAMOK_SIGN_COUNTING, into tamok::set_X::counting, where sig_sign also
// keeps the signing statistics. Both find the set's kernels in tamok::set_X.
#pragma once

#include "params/set.h"
#include "tamok/sign_sets.hpp"

#ifndef TAMOK_SIGN_COUNTING
#define TAMOK_SIGN_COUNTING 0
#endif

#if TAMOK_SIGN_COUNTING
#define TAMOK_SCHEME_NS TAMOK_SET_NS::counting
#else
#define TAMOK_SCHEME_NS TAMOK_SET_NS
#endif

