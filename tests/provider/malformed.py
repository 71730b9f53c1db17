# SPDX-License-Identifier: Apache-2.0 OR MIT
"""malformed.py PKCS8_DER SPKI_DER OTHER_SPKI_DER OUT_DIR: broken key files.

From a set B PrivateKeyInfo, its SubjectPublicKeyInfo and a set A
SubjectPublicKeyInfo, writes one file per fault into OUT_DIR and the table
OUT_DIR/table of "file|kind|text the error must contain", kind being pub
(read with -pubin) or priv for a file that must be refused, goodpub or
goodpriv for one that must give the set B key the inputs came from, and
trailing for one the decoders refuse and OSSL_STORE may read as that key.
"""
import base64
import os
import sys


def der_len(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def tlv(tag, body):
    return bytes([tag]) + der_len(len(body)) + body


def parse(der):
    """(tag, contents, rest) of the first element."""
    tag, n = der[0], der[1]
    at = 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(der[2:2 + k], "big")
        at = 2 + k
    return tag, der[at:at + n], der[at + n:]


def elements(body):
    out = []
    while body:
        tag, contents, body = parse(body)
        out.append((tag, contents))
    return out


def pem(label, der, extra=b""):
    b64 = base64.encodebytes(der).replace(b"\n", b"")
    lines = [b64[i:i + 64] for i in range(0, len(b64), 64)]
    return (b"-----BEGIN " + label + b"-----\n" + b"\n".join(lines) + b"\n-----END " + label + b"-----\n" + extra)


def main():
    pki, spki, other = (open(f, "rb").read() for f in sys.argv[1:4])
    out = sys.argv[4]
    os.makedirs(out, exist_ok=True)

    _, spki_body, _ = parse(spki)
    (aid_tag, aid), (bits_tag, bits) = elements(spki_body)
    oid = parse(aid)[1]
    pk = bits[1:]
    _, other_body, _ = parse(other)
    other_aid = elements(other_body)[0][1]
    other_pk = elements(other_body)[1][1][1:]

    _, pki_body, _ = parse(pki)
    (_, version), (_, pki_aid), (_, priv) = elements(pki_body)
    seed = parse(priv)[1]
    assert len(seed) == 64 and len(pk) == 2368

    def spki_of(aid_body, key, unused=0):
        return tlv(0x30, tlv(0x30, aid_body) + tlv(0x03, bytes([unused]) + key))

    def pki_of(ver, private, extra=b"", aid_body=pki_aid):
        return tlv(0x30, tlv(0x02, bytes([ver])) + tlv(0x30, aid_body) + tlv(0x04, private) + extra)

    wrong_oid = bytearray(aid)
    wrong_oid[-1] = 9  # the arc .2 becomes .9: no algorithm of ours
    cases = [
        ("spki_truncated.der", "pub", spki[:-100], "cut short"),
        ("spki_wrong_oid.der", "pub", spki_of(bytes(wrong_oid), pk), "unsupported"),
        ("spki_params.der", "pub", spki_of(aid + b"\x05\x00", pk), "has parameters"),
        ("spki_short_key.der", "pub", spki_of(aid, pk[:-1]), "public key of 2367 bytes, expected 2368"),
        ("spki_set_a_oid.der", "pub", spki_of(other_aid, pk), "public key of 2368 bytes, expected 1344"),
        ("spki_set_b_oid_set_a_key.der", "pub", spki_of(aid, other_pk), "public key of 1344 bytes, expected 2368"),
        ("spki_unused_bits.der", "pub", spki_of(aid, pk, unused=3), "unused bits"),
        ("spki_not_der.der", "pub", b"\x30\x82\x00\x10" + spki[4:], "unsupported"),
        ("spki_empty.der", "pub", b"", "unsupported"),
        ("pki_truncated.der", "priv", pki[:-10], "cut short"),
        ("pki_seed_63.der", "priv", pki_of(0, tlv(0x04, seed[:63])), "not a 64-byte seed"),
        ("pki_seed_65.der", "priv", pki_of(0, tlv(0x04, seed + b"\x00")), "not a 64-byte seed"),
        ("pki_bare_seed.der", "priv", pki_of(0, seed), "not a 64-byte seed"),
        ("pki_version_2.der", "priv", pki_of(2, priv), "version"),
        ("pki_pub_in_v0.der", "priv", pki_of(0, priv, tlv(0x81, b"\x00" + pk)), "version 0"),
        ("pki_other_pub.der", "priv", pki_of(1, priv, tlv(0x81, b"\x00" + other_pk)), "does not match"),
        ("pki_changed_pub.der", "priv", pki_of(1, priv, tlv(0x81, b"\x00" + pk[:-1] + bytes([pk[-1] ^ 1]))),
         "does not match"),
        ("pki_extra_field.der", "priv", pki_of(0, priv, tlv(0x04, b"x")), "unknown fields"),
        ("pki_params.der", "priv", pki_of(0, priv, aid_body=pki_aid + b"\x05\x00"), "has parameters"),
        # Refused by the decoders; OSSL_STORE (the openssl program) reads
        # one DER object out of the PEM block, which gives the key.
        ("pki_der_in_pem.pem", "trailing", pem(b"PRIVATE KEY", pki + b"\x00\x00"), "data after"),
        ("pem_broken_base64.pem", "priv", pem(b"PRIVATE KEY", pki).replace(b"M", b"*", 1), "unsupported"),
        # Valid: a version 1 PrivateKeyInfo with its own public key. And
        # where OpenSSL's readers (for every key type) take one DER object
        # or PEM block and leave what follows: the key, never another.
        ("pki_own_pub.der", "goodpriv", pki_of(1, priv, tlv(0x81, b"\x00" + pk)), ""),
        ("pem_text_after_end.pem", "goodpriv", pem(b"PRIVATE KEY", pki, b"trailing words\n"), ""),
        ("pki_trailing.der", "goodpriv", pki + b"\x30\x00", ""),
        ("spki_trailing.der", "goodpub", spki + b"\x00", ""),
        ("spki_der_in_pem.pem", "goodpub", pem(b"PUBLIC KEY", spki + b"junk"), ""),
    ]
    with open(os.path.join(out, "table"), "w") as table:
        for name, kind, data, expect in cases:
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
            table.write(f"{name}|{kind}|{expect}\n")


if __name__ == "__main__":
    main()
