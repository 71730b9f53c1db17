/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * The object identifiers of the provider's three algorithms: one per set,
 * the key's and the signature's alike (a signature names no digest).
 *
 * PROVISIONAL. They lie under a UUID arc (2.25.N, X.667), which anyone may
 * form without registration, so they claim no registered arc and collide
 * with no one's. When registered identifiers arrive, they become the
 * defaults and these stay readable by building with the old values
 * (-DTAMOK_PROVIDER_OID_A=... and so on; see docs/openssl.md): a stored
 * SubjectPublicKeyInfo, PKCS#8 file or certificate carries its OID.
 *
 * Written once here; everything else (names, DER, OBJ_create) derives from
 * these strings.
 */
#ifndef TAMOK_PROVIDER_OIDS_H
#define TAMOK_PROVIDER_OIDS_H

#define TAMOK_PROVIDER_OID_ARC "2.25.330253837710386025178106589707807159488"

#ifndef TAMOK_PROVIDER_OID_A
#define TAMOK_PROVIDER_OID_A TAMOK_PROVIDER_OID_ARC ".1"
#endif
#ifndef TAMOK_PROVIDER_OID_B
#define TAMOK_PROVIDER_OID_B TAMOK_PROVIDER_OID_ARC ".2"
#endif
#ifndef TAMOK_PROVIDER_OID_C
#define TAMOK_PROVIDER_OID_C TAMOK_PROVIDER_OID_ARC ".3"
#endif

#endif /* TAMOK_PROVIDER_OIDS_H */
