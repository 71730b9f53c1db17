# SPDX-License-Identifier: Apache-2.0 OR MIT
# One key, every tool: the standard key files (PKCS#8 and SubjectPublicKeyInfo,
# PEM and DER) made by each of openssl (with the provider tamok), tamok-sign
# and this package are read by the other two, to the same bytes and the same
# key id, and a signature made by each verifies with the other two. Then the
# malformed files every reader must refuse cleanly (the tool with exit 2 and
# a message, the package with ValueError).
#
# Needs the real openssl program and the built provider
# (TAMOK_SIGN_OPENSSL, TAMOK_SIGN_PROVIDER) and the tool (TAMOK_SIGN_TOOL).
import base64
import os
import re
import subprocess
from pathlib import Path

import pytest

import tamok_sign
from tamok_sign import PublicKey, SecretKey
from tamok_sign._files import _armored

OPENSSL = os.environ.get("TAMOK_SIGN_OPENSSL")
PROVIDER = os.environ.get("TAMOK_SIGN_PROVIDER")
TOOL = os.environ.get("TAMOK_SIGN_TOOL")
pytestmark = pytest.mark.skipif(not (OPENSSL and PROVIDER and TOOL),
                                reason="needs TAMOK_SIGN_OPENSSL, TAMOK_SIGN_PROVIDER and TAMOK_SIGN_TOOL")
MAKERS = ("openssl", "tool", "python")
MESSAGE = b"one key, every tool\n" * 100


def run(cmd, cwd, ok=True, stdin=None):
    env = {k: v for k, v in os.environ.items() if k != "OPENSSL_CONF"}
    if PROVIDER:
        env["OPENSSL_MODULES"] = str(Path(PROVIDER).parent)
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, env=env, input=stdin, timeout=120)
    assert r.returncode < 124, (cmd, r.returncode, r.stderr)  # a crash is a fault whatever the case
    if ok:
        assert r.returncode == 0, (cmd, r.stderr.decode(errors="replace"))
    return r


def openssl(*args, cwd, ok=True):
    return run([OPENSSL, args[0], "-provider", "tamok", "-provider", "default", *args[1:]], cwd, ok)


def tool(*args, cwd, ok=True):
    return run([TOOL, *args], cwd, ok)


def pem(label, der):
    b64 = base64.b64encode(der).decode()
    lines = [b64[i:i + 64] for i in range(0, len(b64), 64)]
    return ("-----BEGIN %s-----\n%s\n-----END %s-----\n" % (label, "\n".join(lines), label)).encode()


def make_key(maker, set_name, d: Path) -> Path:
    """A PKCS#8 PEM file of a new key of the set, made by maker."""
    key = d / f"{maker}.p8"
    if maker == "openssl":
        openssl("genpkey", "-algorithm", f"tamok-sign-{set_name.lower()}", "-out", str(key), cwd=d)
    elif maker == "tool":
        tool("keygen", "-S", set_name, "-W", "-s", "own.key", "-p", "own.pub", cwd=d)
        tool("export", "-s", "own.key", "--pkcs8", "-W", "-o", str(key), cwd=d)
    else:
        key.write_bytes(SecretKey.generate(set_name).to_pkcs8())
    key.chmod(0o600)
    return key


@pytest.mark.parametrize("set_name", tamok_sign.SETS)
@pytest.mark.parametrize("maker", MAKERS)
def test_round_trip(maker, set_name, tmp_path):
    d = tmp_path
    key = make_key(maker, set_name, d)
    key_pem = key.read_bytes()
    # The four forms as openssl writes them from the maker's key.
    openssl("pkey", "-in", key.name, "-outform", "DER", "-out", "key.der", cwd=d)
    openssl("pkey", "-in", key.name, "-pubout", "-out", "pub.pem", cwd=d)
    openssl("pkey", "-in", key.name, "-pubout", "-outform", "DER", "-out", "pub.der", cwd=d)
    forms = {name: (d / name).read_bytes() for name in ("key.der", "pub.pem", "pub.der")}
    forms["key.pem"] = key_pem
    assert forms["key.pem"].startswith(b"-----BEGIN PRIVATE KEY-----\n")
    assert forms["pub.pem"].startswith(b"-----BEGIN PUBLIC KEY-----\n")

    # Python reads every form to one key and writes each form byte for byte
    # as openssl does.
    sk = SecretKey.from_pkcs8(forms["key.pem"])
    assert SecretKey.from_pkcs8(forms["key.der"]).public_key() == sk.public_key()
    pk = PublicKey.from_spki(forms["pub.pem"])
    assert PublicKey.from_spki(forms["pub.der"]) == pk == sk.public_key()
    assert pk.set == set_name
    assert sk.to_pkcs8() == forms["key.pem"] and sk.to_pkcs8(encoding="DER") == forms["key.der"]
    assert pk.to_spki() == forms["pub.pem"] and pk.to_spki(encoding="DER") == forms["pub.der"]

    # The tool writes the same PEM from the PKCS#8 file and from its own key
    # files, and the same key id as openssl's text and Python.
    assert tool("export", "-s", key.name, "--pkcs8", "-W", cwd=d).stdout == forms["key.pem"]
    assert tool("export", "-p", "pub.pem", "--spki", cwd=d).stdout == forms["pub.pem"]
    (d / "tool.pub").write_bytes(tamok_sign._files.public_key_file(pk))
    assert tool("export", "-p", "tool.pub", "--spki", cwd=d).stdout == forms["pub.pem"]
    (d / "tool.key").write_bytes(tamok_sign._files.secret_key_file(sk))
    (d / "tool.key").chmod(0o600)
    assert tool("export", "-s", "tool.key", "--pkcs8", "-W", cwd=d).stdout == forms["key.pem"]
    text = openssl("pkey", "-in", key.name, "-text", "-noout", cwd=d).stdout.decode()
    assert re.search(r"^key id: ([0-9A-F]{16})$", text, re.M)[1] == pk.key_id

    # A signature by each signer, verified by the other two (and by itself).
    (d / "msg").write_bytes(MESSAGE)
    sigs = {}
    openssl("pkeyutl", "-sign", "-rawin", "-inkey", key.name, "-in", "msg", "-out", "openssl.sig", cwd=d)
    sigs["openssl"] = (d / "openssl.sig").read_bytes()
    tool("sign", "-s", key.name, "-T", "-o", "tool.sig", "msg", cwd=d)
    loaded = tamok_sign.load_signature(d / "tool.sig")
    assert loaded.key_id == pk.key_id
    sigs["tool"] = loaded.signature
    sigs["python"] = sk.sign(MESSAGE)
    assert len({len(s) for s in sigs.values()}) == 1 and len(set(sigs.values())) == 3
    for signer, sig in sigs.items():
        (d / "raw.sig").write_bytes(sig)
        (d / "armored.sig").write_bytes(_armored(set_name, "SIGNATURE", pk.key_id, sig))
        for pub in ("pub.pem", "pub.der"):
            r = openssl("pkeyutl", "-verify", "-rawin", "-pubin", "-keyform", pub[-3:].upper(), "-inkey", pub,
                        "-in", "msg", "-sigfile", "raw.sig", cwd=d)
            assert b"Signature Verified Successfully" in r.stdout, signer
        out = tool("verify", "-p", "pub.pem", "-x", "armored.sig", "msg", cwd=d).stdout.decode()
        assert out == f"Signature verified (key {pk.key_id})\n", signer
        PublicKey.from_spki(forms["pub.der"]).verify(sig, MESSAGE)
    # And each verifier refuses a signature of another message.
    (d / "other").write_bytes(MESSAGE + b"!")
    r = openssl("pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", "pub.pem", "-in", "other", "-sigfile",
                "raw.sig", cwd=d, ok=False)
    assert r.returncode != 0
    assert tool("verify", "-p", "pub.pem", "-x", "armored.sig", "other", cwd=d, ok=False).returncode == 1
    with pytest.raises(tamok_sign.InvalidSignature):
        pk.verify(sigs["python"], MESSAGE + b"!")


def _der_len(n):
    return bytes([n]) if n < 0x80 else bytes([0x81, n]) if n < 0x100 else bytes([0x82, n >> 8, n & 0xff])


def _tlv(tag, body):
    return bytes([tag]) + _der_len(len(body)) + body


@pytest.fixture(scope="module")
def good():
    sk = SecretKey.from_seed("B", bytes(range(64)))
    other = SecretKey.from_seed("B", bytes(range(1, 65))).public_key()
    return sk, other


def _malformed(sk, other):
    """(what, label, DER or whole text, what the message says), for the tool and Python."""
    key = sk.to_pkcs8(encoding="DER")
    pub = sk.public_key().to_spki(encoding="DER")
    aid = pub[4:4 + 2 + pub[5]]  # the AlgorithmIdentifier, as written
    seed = key[-64:]
    v1 = lambda pk: _tlv(0x30, b"\x02\x01\x01" + aid + _tlv(0x04, _tlv(0x04, seed)) + _tlv(0x81, b"\0" + pk))
    wrong_oid = aid[:-1] + bytes([aid[-1] ^ 0x07])
    return [
        ("truncated PKCS#8", "PRIVATE KEY", key[:-1], "cut short"),
        ("PKCS#8 with trailing bytes", "PRIVATE KEY", key + b"\0", "data after"),
        ("PKCS#8 of another OID", "PRIVATE KEY", key.replace(aid, wrong_oid), "another algorithm"),
        ("PKCS#8 with parameters", "PRIVATE KEY",
         _tlv(0x30, b"\x02\x01\x00" + _tlv(0x30, aid[2:] + b"\x05\x00") + _tlv(0x04, _tlv(0x04, seed))), "parameters"),
        ("PKCS#8 with a short seed", "PRIVATE KEY",
         _tlv(0x30, b"\x02\x01\x00" + aid + _tlv(0x04, _tlv(0x04, seed[:-1]))), "64-byte seed"),
        ("PKCS#8 v1, another key's public key", "PRIVATE KEY", v1(other.to_bytes()), "public key"),
        ("PKCS#8 v0 with a public key", "PRIVATE KEY",
         v1(other.to_bytes()).replace(b"\x02\x01\x01", b"\x02\x01\x00", 1), "version 0"),
        ("PKCS#8 PEM with garbage after", "PRIVATE KEY", pem("PRIVATE KEY", key) + b"garbage\n", "after"),
        ("PKCS#8 PEM cut short", "PRIVATE KEY", pem("PRIVATE KEY", key)[:-30], "END line"),
        ("truncated SPKI", "PUBLIC KEY", pub[:-1], "cut short"),
        ("SPKI with trailing bytes", "PUBLIC KEY", pub + b"\0", "data after"),
        ("SPKI of another OID", "PUBLIC KEY", pub.replace(aid, wrong_oid), "another algorithm"),
        ("SPKI of another set's length", "PUBLIC KEY",
         _tlv(0x30, aid + _tlv(0x03, b"\0" + sk.public_key().to_bytes()[:-1])), "bytes"),
        ("SPKI with unused bits", "PUBLIC KEY", _tlv(0x30, aid + _tlv(0x03, b"\1" + sk.public_key().to_bytes())),
         "unused bits"),
        ("SPKI PEM with garbage after", "PUBLIC KEY", pem("PUBLIC KEY", pub) + b"-----BEGIN X-----\n", "after"),
    ]


def test_malformed_files_are_refused(good, tmp_path):
    sk, other = good
    assert other != sk.public_key()
    for what, label, data, says in _malformed(sk, other):
        text = data if data.startswith(b"-----") else pem(label, data)
        secret = label == "PRIVATE KEY"
        with pytest.raises(ValueError, match=re.escape(says)):
            (SecretKey.from_pkcs8 if secret else PublicKey.from_spki)(data)
        f = tmp_path / "bad"
        f.write_bytes(text)
        f.chmod(0o600)
        (tmp_path / "msg").write_bytes(b"m")
        args = ["sign", "-s", "bad", "-T", "msg"] if secret else ["verify", "-p", "bad", "-x", "msg", "msg"]
        r = tool(*args, cwd=tmp_path, ok=False)
        assert r.returncode == 2 and says in r.stderr.decode(), (what, r.stderr)
        assert not (tmp_path / "msg.sig").exists(), what
    # The genuine forms pass through the same paths.
    assert SecretKey.from_pkcs8(pem("PRIVATE KEY", sk.to_pkcs8(encoding="DER"))).public_key() == sk.public_key()
    v1 = _malformed(sk, other)[5][2].replace(other.to_bytes(), sk.public_key().to_bytes())
    assert SecretKey.from_pkcs8(v1).public_key() == sk.public_key()


def test_encrypted_and_expanded_keys_are_refused(good, tmp_path):
    sk, _ = good
    d = tmp_path
    (d / "k.p8").write_bytes(sk.to_pkcs8())
    openssl("pkcs8", "-topk8", "-v2", "aes-256-cbc", "-passout", "pass:secret words", "-in", "k.p8",
            "-out", "k.enc", cwd=d)
    enc = (d / "k.enc").read_bytes()
    assert enc.startswith(b"-----BEGIN ENCRYPTED PRIVATE KEY-----")
    # openssl itself reads it back to the same key.
    openssl("pkcs8", "-in", "k.enc", "-passin", "pass:secret words", "-out", "k.dec", cwd=d)
    assert (d / "k.dec").read_bytes() == sk.to_pkcs8()
    with pytest.raises(ValueError, match="encrypted PKCS#8"):
        SecretKey.from_pkcs8(enc)
    der = base64.b64decode(b"".join(enc.splitlines()[1:-1]))
    with pytest.raises(ValueError, match="encrypted PKCS#8"):
        SecretKey.from_pkcs8(der)
    for password in (b"secret words", "secret words"):
        with pytest.raises(ValueError, match="encrypted PKCS#8 .* is not available"):
            SecretKey.from_pkcs8(enc, password)
        with pytest.raises(ValueError, match="encrypted PKCS#8 .* is not available"):
            sk.to_pkcs8(password)
    (d / "k.enc").chmod(0o600)
    (d / "msg").write_bytes(b"m")
    r = tool("sign", "-s", "k.enc", "-T", "msg", cwd=d, ok=False)
    assert r.returncode == 2 and b"encrypted PKCS#8" in r.stderr and b"openssl pkcs8" in r.stderr
    # Export refuses to write PKCS#8 under a passphrase, and an expanded key
    # (no seed) as PKCS#8 at all.
    (d / "seed.key").write_bytes(tamok_sign._files.secret_key_file(sk))
    (d / "seed.key").chmod(0o600)
    r = tool("export", "-s", "seed.key", "--pkcs8", cwd=d, ok=False)
    assert r.returncode == 2 and b"openssl pkcs8 -topk8" in r.stderr and not r.stdout
    expanded = SecretKey.from_bytes("B", sk.to_bytes())
    with pytest.raises(ValueError, match="no seed"):
        expanded.to_pkcs8()
    (d / "old.key").write_bytes(tamok_sign._files.secret_key_file(expanded))
    (d / "old.key").chmod(0o600)
    r = tool("export", "-s", "old.key", "--pkcs8", "-W", "-o", "old.p8", cwd=d, ok=False)
    assert r.returncode == 2 and b"cannot be written as PKCS#8" in r.stderr
    assert not (d / "old.p8").exists()
    # Its public key still becomes a SubjectPublicKeyInfo.
    tool("pubkey", "-s", "old.key", "-p", "old.pub", cwd=d)
    assert tool("export", "-p", "old.pub", "--spki", cwd=d).stdout == sk.public_key().to_spki()
