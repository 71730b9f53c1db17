# SPDX-License-Identifier: Apache-2.0 OR MIT
# SM3, the XOF and the generator, with OpenSSL's SM3 as the yardstick in the
# same run (benchmark-only dependency).
if(NOT TAMOK_HAVE_OPENSSL)  # found at the top, optional
  return()
endif()
tamok_add_benchmark(bench_hash SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hash.cpp LIBS OpenSSL::Crypto)
