# SPDX-License-Identifier: Apache-2.0 OR MIT
# Everything that defines an exported name beyond the hashes and the generator.
# The version: once, in the common library.
set(TAMOK_API_COMMON_SOURCES api/version.cpp)
# A set's entries under the prefix tamok_<set>_, compiled once per set (and
# build) with the scheme.
set(TAMOK_API_SET_SOURCES api/c_api_prefixed.cpp)
# A set's plain C names (sig_keygen, ...), in an object of their own so that a
# library or program holding several sets leaves them out.
set(TAMOK_API_C_NAMES_SOURCES api/c_api.cpp)
# The run-time choice of set (<tamok/sign_any.h>), compiled once, over the
# prefixed entries of all three sets.
set(TAMOK_API_ANY_SOURCES api/sign_any.cpp)
