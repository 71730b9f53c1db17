// SPDX-License-Identifier: Apache-2.0 OR MIT
// The version of the library linked (<tamok/version.h>).
#include "tamok/version.h"

extern "C" const char* tamok_sign_version(void) { return TAMOK_SIGN_VERSION_STRING; }
