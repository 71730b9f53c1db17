// SPDX-License-Identifier: Apache-2.0 OR MIT
// The polynomial type shared by every parameter set (defined with the other
// types the kernels take, in native/types.h).
#pragma once

#include "native/types.h"
