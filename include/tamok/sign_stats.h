/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * Signing statistics of the counting builds (tamok-sign-a-counting, ...).
 * Zero at program start, never reset by the library, updated by sig_sign
 * without locking.
 *
 * These plain names are second names of the set's own counters
 * (tamok::set_b::counting::num_rounds, ... in <tamok/sign_sets.hpp>). On
 * ELF systems they are weak, so a program may link the counting builds of
 * several sets and sees one set's counters here; on Windows and macOS a
 * program links the counting build of one set only.
 */
#ifndef TAMOK_SIGN_STATS_H
#define TAMOK_SIGN_STATS_H

#include <stdint.h>

#include "tamok/export.h"

#ifdef __cplusplus
extern "C" {
#endif

TAMOK_SIGN_API extern int32_t num_rounds;        /* attempts started */
TAMOK_SIGN_API extern int32_t num_rejects_w;     /* attempts failing the low-bits check */
TAMOK_SIGN_API extern int32_t num_rejects_y;     /* attempts failing the response check */
TAMOK_SIGN_API extern int32_t num_rejects_ct0;   /* attempts failing the carry check */
TAMOK_SIGN_API extern int32_t num_rejects_hint;  /* attempts whose hint weight exceeded OMEGA */
TAMOK_SIGN_API extern int32_t max_hint_weight;   /* largest hint weight of any attempt that reached the hint stage */

#ifdef __cplusplus
}
#endif

#endif /* TAMOK_SIGN_STATS_H */
