# SPDX-License-Identifier: Apache-2.0 OR MIT
# Hashing and the random generator: set-independent.
set(TAMOK_UTILS_SOURCES
  utils/auxfunc.cpp
  utils/global_drng.cpp
  utils/xof_stream.cpp
  utils/drng.cpp
  utils/version.cpp
)
