/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * Symbol visibility of the public interface. The shared libraries are built
 * with hidden visibility; only the names declared with TAMOK_SIGN_API are
 * exported.
 */
#ifndef TAMOK_SIGN_EXPORT_H
#define TAMOK_SIGN_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define TAMOK_SIGN_API __attribute__((visibility("default")))
#else
#define TAMOK_SIGN_API
#endif

#endif /* TAMOK_SIGN_EXPORT_H */
