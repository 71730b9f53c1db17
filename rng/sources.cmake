# SPDX-License-Identifier: Apache-2.0 OR MIT
# Hash_DRBG, the global generator drng_algorithm with its lock and its fork
# handling: state that exists once per process (cmake/TamokShared.cmake).
set(TAMOK_RNG_SOURCES
  rng/drng.cpp
  rng/global_drng.cpp
)
