# SPDX-License-Identifier: Apache-2.0 OR MIT
# Optional tools of the tests, benchmarks and checks. The libraries need
# nothing beyond the C++ standard library, so whatever is missing here only
# drops the parts that need it, and the configure output lists what is
# skipped. TAMOK_REQUIRE_TEST_DEPS=ON (CI) turns a missing tool into an error.
#
# Found here, at the top, the imported targets (GTest::gtest,
# benchmark::benchmark, OpenSSL::Crypto, PkgConfig::TAMOK_SODIUM) are visible in
# every subdirectory; TAMOK_HAVE_GTEST, TAMOK_HAVE_OPENSSL and TAMOK_HAVE_SODIUM
# say whether they exist.

set(_tamok_skipped)
# What the skipped parts leave out of the installed files, with the Debian
# package that brings what is missing: said again at the end of the build
# and of the install (cmake/TamokLeftOut.cmake).
set(TAMOK_NOT_INSTALLED)
set(TAMOK_HAVE_GTEST OFF)
set(TAMOK_HAVE_OPENSSL OFF)

if(TAMOK_BUILD_TESTS OR TAMOK_BUILD_BENCHMARKS OR TAMOK_BUILD_PROVIDER)
  # Test and benchmark peer: SM3, HMAC-SM3, the KDF and SHA-256; and the
  # host of the provider module.
  find_package(OpenSSL QUIET)
  if(OpenSSL_FOUND)
    set(TAMOK_HAVE_OPENSSL ON)
  endif()
endif()

# The provider module needs OpenSSL 3; its tests also the openssl program.
if(TAMOK_BUILD_PROVIDER)
  if(NOT TAMOK_HAVE_OPENSSL OR OPENSSL_VERSION VERSION_LESS 3.0)
    list(APPEND _tamok_skipped "the OpenSSL provider module and its tests (OpenSSL 3 headers not found: libssl-dev)")
    list(APPEND TAMOK_NOT_INSTALLED "the OpenSSL provider module (OpenSSL 3 headers not found: libssl-dev)")
    set(TAMOK_BUILD_PROVIDER OFF)
  elseif(TAMOK_BUILD_TESTS)
    find_program(TAMOK_OPENSSL_PROGRAM openssl)
    if(NOT TAMOK_OPENSSL_PROGRAM)
      list(APPEND _tamok_skipped "the OpenSSL provider's tests (the openssl program not found)")
    endif()
  endif()
endif()

if(TAMOK_BUILD_TESTS)
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(TAMOK_HAVE_GTEST ON)
    if(NOT TAMOK_HAVE_OPENSSL AND WIN32)  # the pinned transcript hashes with Windows' SHA-256
      list(APPEND _tamok_skipped "the hash and generator unit tests (checked against OpenSSL, not found)")
    elseif(NOT TAMOK_HAVE_OPENSSL)
      list(APPEND _tamok_skipped "the hash and generator unit tests (checked against OpenSSL) and the pinned transcript (OpenSSL not found)")
    endif()
  else()
    list(APPEND _tamok_skipped "the unit tests (GoogleTest not found)")
  endif()
endif()

if(TAMOK_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    list(APPEND _tamok_skipped "the benchmarks (Google Benchmark not found)")
    set(TAMOK_BUILD_BENCHMARKS OFF)
  elseif(NOT TAMOK_HAVE_OPENSSL)
    list(APPEND _tamok_skipped "the hash benchmark (OpenSSL not found)")
  endif()
endif()

# The tool keeps its secret keys under a passphrase with libsodium (Argon2id,
# XChaCha20-Poly1305, locked memory); the libraries do not use it.
set(TAMOK_HAVE_SODIUM OFF)
if(TAMOK_BUILD_TOOL)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(TAMOK_SODIUM QUIET IMPORTED_TARGET GLOBAL libsodium>=1.0.18)
  endif()
  if(TAMOK_SODIUM_FOUND)
    set(TAMOK_HAVE_SODIUM ON)
  else()
    list(APPEND _tamok_skipped "the tamok-sign tool and its tests (libsodium not found: libsodium-dev)")
    list(APPEND TAMOK_NOT_INSTALLED
         "the tamok-sign tool, its manual page and bash completion (libsodium not found: libsodium-dev)")
    set(TAMOK_BUILD_TOOL OFF)
  endif()
endif()

if(TAMOK_BUILD_TESTS AND TAMOK_CT_TESTS AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  find_program(TAMOK_VALGRIND valgrind)
  find_path(TAMOK_VALGRIND_INCLUDE valgrind/memcheck.h)
  if(NOT TAMOK_VALGRIND OR NOT EXISTS "${TAMOK_VALGRIND}" OR NOT TAMOK_VALGRIND_INCLUDE)
    list(APPEND _tamok_skipped "the constant-time checks (valgrind or <valgrind/memcheck.h> not found)")
    set(TAMOK_CT_TESTS OFF)
  endif()
endif()

# The Python package: pybind11 and the headers of an interpreter; its tests
# need pytest in that interpreter, so without an explicit Python3_EXECUTABLE
# the first of `python3` on PATH and /usr/bin/python3 that has pytest is
# taken. Sanitizer builds leave it out: their runtimes cannot be loaded into
# an interpreter that was not started with them.
set(TAMOK_HAVE_PYTEST OFF)
if(TAMOK_BUILD_PYTHON AND CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(TAMOK_BUILD_PYTHON OFF)
elseif(TAMOK_BUILD_PYTHON)
  if(NOT Python3_EXECUTABLE)
    find_program(_tamok_python3 python3 NO_CACHE)
    foreach(_py IN ITEMS ${_tamok_python3} /usr/bin/python3)
      execute_process(COMMAND ${_py} -c "import pytest" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
      if(_rc EQUAL 0)
        set(Python3_EXECUTABLE ${_py} CACHE FILEPATH "Python interpreter of the Python package and its tests")
        break()
      endif()
    endforeach()
  endif()
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    find_package(pybind11 CONFIG QUIET)
  endif()
  if(NOT Python3_FOUND OR NOT pybind11_FOUND)
    list(APPEND _tamok_skipped "the Python package and its tests (pybind11 or the Python headers not found)")
    set(TAMOK_BUILD_PYTHON OFF)
  elseif(TAMOK_BUILD_TESTS)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(TAMOK_HAVE_PYTEST ON)
    else()
      list(APPEND _tamok_skipped "the Python package's tests (pytest not found for ${Python3_EXECUTABLE})")
    endif()
  endif()
endif()

if(TAMOK_BUILD_TESTS AND TAMOK_BUILD_TOOL)
  find_program(TAMOK_MANDOC mandoc)
  if(NOT TAMOK_MANDOC)
    list(APPEND _tamok_skipped "the manual pages' lint (mandoc not found)")
  endif()
endif()

# The list once more, one part a line, for dev.sh to repeat at the end of a
# run that tested less than everything (no file: nothing was skipped).
set(_tamok_skipped_file "${PROJECT_BINARY_DIR}/tamok-skipped.txt")
if(_tamok_skipped)
  list(JOIN _tamok_skipped "\n" _tamok_list)
  file(WRITE "${_tamok_skipped_file}" "${_tamok_list}\n")
else()
  file(REMOVE "${_tamok_skipped_file}")
endif()

if(_tamok_skipped)
  list(JOIN _tamok_skipped "\n    " _tamok_list)
  set(_tamok_msg "TAMOK-SIGN: the libraries build and install; skipped for missing tools:\n    ${_tamok_list}")
  if(TAMOK_REQUIRE_TEST_DEPS)
    message(FATAL_ERROR "${_tamok_msg}\n(TAMOK_REQUIRE_TEST_DEPS is ON: install them with ./dev.sh deps)")
  endif()
  message(STATUS "${_tamok_msg}")
endif()
