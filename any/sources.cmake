# SPDX-License-Identifier: Apache-2.0 OR MIT
# The run-time choice of set (<tamok/sign_any.h>), compiled once, over the
# prefixed entries of all three sets.
set(TAMOK_ANY_SOURCES any/sign_any.cpp)
