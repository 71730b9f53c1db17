# SPDX-License-Identifier: Apache-2.0 OR MIT
# Debian packages with CPack (./dev.sh package: cpack -G DEB in a build
# configured with -DCMAKE_INSTALL_PREFIX=/usr), one per install component:
#
#   libtamok-sign0     Runtime      the shared libraries (SONAME major 0)
#   libtamok-sign-dev  Development  headers, static libraries, .so links,
#                                   pkg-config and CMake files, tamok-sign(3)
#   tamok-sign         Tool         the tool (linked statically with the
#                                   libraries), tamok-sign(1), bash completion
#   tamok-sign-provider Provider    the OpenSSL 3 provider module tamok.so in
#                                   OpenSSL's modules folder (linked
#                                   statically; only with TAMOK_BUILD_PROVIDER)
#
# libtamok-sign-dev depends on libtamok-sign0 of exactly its version and on
# the C++ library's development files (below); the shared libraries' and the
# tool's dependencies on the C and C++ runtimes come from dpkg-shlibdeps. The
# package name carries the SONAME's major version, so that a new major
# version installs beside the old one.
set(TAMOK_PACKAGE_MAINTAINER "TAMOK-SIGN maintainers <maintainers@tamok-sign.example>")
set(TAMOK_PACKAGE_HOMEPAGE "https://tamok-sign.example/")

set(CPACK_PACKAGE_NAME tamok-sign)
set(CPACK_PACKAGE_VENDOR "The TAMOK-SIGN developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAMOK_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE-MIT)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tool)
if(TARGET tamok_provider)
  list(APPEND CPACK_COMPONENTS_ALL Provider)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAMOK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAMOK_PACKAGE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Descriptions: the summary line, then paragraphs (CPack indents them and
# turns empty lines into the control file's " .").
set(_long_common
"TAMOK-SIGN is a digital signature scheme of the Fiat-Shamir-with-aborts
kind that works modulo powers of two, with exact ring products by NTTs
modulo two primes, SM3 hashing and an SM3 Hash_DRBG. Three parameter sets,
A, B and C, can be used side by side.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtamok-sign0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# shlibs: a program built against these libraries depends on exactly this
# version while the major version is 0 (no ABI promise across 0.x).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# The loader's cache is refreshed by dpkg's ldconfig trigger. (CPack adds
# ldconfig calls of its own to postinst and postrm for libraries in /usr/lib,
# redundant but harmless; lintian warns about them.)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "lattice-based signatures modulo powers of two - shared libraries
${_long_common}

This package holds the shared libraries: one per parameter set, their
builds with signing statistics, all three sets in one, and the generator
and hashes they share.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtamok-sign-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The static libraries are C++ code: a program that links them, a C program
# through the .pc files' -lstdc++ or the CMake targets too, needs the C++
# library's link-time files (libstdc++.so, and libstdc++.a for an all-static
# link), which Debian keeps in the compiler's libstdc++-N-dev, not in
# libstdc++6. The package of the files this compiler links comes first: a C
# user with only gcc gets the one gcc searches. Another compiler's
# libstdc++-dev serves too (Debian's form for a virtual package: a real one
# first).
set(_tamok_dev_depends "libtamok-sign0 (= ${PROJECT_VERSION})")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                OUTPUT_VARIABLE _tamok_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(IS_ABSOLUTE "${_tamok_libstdcxx}" AND EXISTS "${_tamok_libstdcxx}")
  cmake_path(NORMAL_PATH _tamok_libstdcxx)
  execute_process(COMMAND dpkg-query -S "${_tamok_libstdcxx}"
                  OUTPUT_VARIABLE _tamok_owner ERROR_QUIET RESULT_VARIABLE _tamok_rc)
  # "libstdc++-12-dev:amd64: /usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.so"
  if(_tamok_rc EQUAL 0 AND _tamok_owner MATCHES "^(libstdc\\+\\+-[0-9]+-dev)[:,]")
    string(APPEND _tamok_dev_depends ", ${CMAKE_MATCH_1} | libstdc++-dev")
  endif()
endif()
# (Elsewhere, as in a cross build, it stays out; tests/package/package_test.sh
# fails a package without it.)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${_tamok_dev_depends}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "lattice-based signatures modulo powers of two - development files
${_long_common}

This package holds the C and C++ headers, the static libraries, the
pkg-config and CMake package files and the manual page tamok-sign(3).")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tamok-sign)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "lattice-based signatures modulo powers of two - command-line tool
${_long_common}

This package holds tamok-sign, which makes key pairs and signs and
verifies files with all three parameter sets, its manual page and its
bash completion.")

set(CPACK_DEBIAN_PROVIDER_PACKAGE_NAME tamok-sign-provider)
set(CPACK_DEBIAN_PROVIDER_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_PROVIDER_DESCRIPTION "lattice-based signatures modulo powers of two - OpenSSL 3 provider
${_long_common}

This package holds tamok.so, a provider module for OpenSSL 3 with the
three sets as the signature algorithms tamok-sign-a, tamok-sign-b and
tamok-sign-c: key generation, PKCS#8 and SubjectPublicKeyInfo files,
signatures and X.509 certificates with the openssl program and any
program using libcrypto. Its object identifiers are provisional.")

# Debian's per-package copyright and changelog, in /usr/share/doc/PACKAGE.
string(TIMESTAMP TAMOK_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP TAMOK_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-copyright ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-changelog ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
find_program(TAMOK_GZIP gzip)
if(TAMOK_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${TAMOK_GZIP} -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
  add_custom_target(tamok_package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  foreach(c IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${c}" C)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${C}_PACKAGE_NAME} COMPONENT ${c}
            EXCLUDE_FROM_ALL)
  endforeach()
endif()

include(CPack)
