/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * Symbol visibility of the public interface: only the names declared with
 * TAMOK_SIGN_API are exported from the shared libraries.
 *
 * Windows: the DLLs export those names (__declspec(dllexport), the library's
 * own build defines TAMOK_SIGN_BUILDING) and their users import them
 * (__declspec(dllimport)). A program linked with the static libraries
 * defines TAMOK_SIGN_STATIC: the static CMake targets and the static
 * pkg-config files (tamok-sign-b, not tamok-sign-b-shared) set it.
 *
 * Elsewhere the libraries are built with hidden visibility and the marked
 * names get default visibility; TAMOK_SIGN_STATIC changes nothing there.
 */
#ifndef TAMOK_SIGN_EXPORT_H
#define TAMOK_SIGN_EXPORT_H

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TAMOK_SIGN_BUILDING)
#define TAMOK_SIGN_API __declspec(dllexport)
#elif defined(TAMOK_SIGN_STATIC)
#define TAMOK_SIGN_API
#else
#define TAMOK_SIGN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TAMOK_SIGN_API __attribute__((visibility("default")))
#else
#define TAMOK_SIGN_API
#endif

#endif /* TAMOK_SIGN_EXPORT_H */
