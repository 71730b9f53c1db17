# SPDX-License-Identifier: Apache-2.0 OR MIT
# Interoperability with tamok-sign: a signature the tool writes verifies in
# Python, and one Python makes verifies with the tool. Files are written in
# the tool's armor without header lines; the tool's files are read leniently
# (header lines such as Key-ID: before a blank line, CRLF, trailing blanks).
import base64
import os
import re
import subprocess

import pytest

import tamok_sign

KINDS = ("PUBLIC KEY", "SECRET KEY", "SIGNATURE")


def write_armor(path, set_name, kind, data, mode=0o644):
    b64 = base64.b64encode(data).decode()
    body = "".join(b64[i:i + 64] + "\n" for i in range(0, len(b64), 64))
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(fd, "w") as f:
        f.write(f"-----BEGIN TAMOK-SIGN {set_name} {kind}-----\n{body}-----END TAMOK-SIGN {set_name} {kind}-----\n")


def read_armor(path):
    """(set, kind, headers, bytes) of an armor file."""
    lines = [line.rstrip(" \t\r") for line in path.read_text().split("\n")]
    begin = next(i for i, line in enumerate(lines) if line.startswith("-----BEGIN TAMOK-SIGN "))
    m = re.fullmatch(r"-----BEGIN TAMOK-SIGN ([ABC]) (.+)-----", lines[begin])
    end = lines.index(f"-----END TAMOK-SIGN {m[1]} {m[2]}-----", begin)
    body, headers = lines[begin + 1:end], {}
    if "" in body:
        cut = body.index("")
        headers = dict(line.split(": ", 1) for line in body[:cut])
        body = body[cut + 1:]
    assert m[2] in KINDS
    return m[1], m[2], headers, base64.b64decode("".join(body), validate=True)


def run(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def test_tool_signature_verifies_in_python(tool, tmp_path, set_name, keys):
    sk = keys[set_name]
    pk = sk.public_key()
    key, msg = tmp_path / "key", tmp_path / "message"
    write_armor(key, set_name, "SECRET KEY", sk.to_bytes(), mode=0o600)
    msg.write_bytes(os.urandom(3000))
    r = run(tool, "sign", "-s", str(key), str(msg))
    assert r.returncode == 0, r.stderr
    assert r.stdout == f"Signature of {msg} written to {msg}.sig (key {pk.key_id})\n"
    got_set, kind, headers, sig = read_armor(tmp_path / "message.sig")
    assert (got_set, kind) == (set_name, "SIGNATURE")
    assert headers.get("Key-ID", pk.key_id) == pk.key_id
    pk.verify(sig, msg.read_bytes())
    with pytest.raises(tamok_sign.InvalidSignature):
        pk.verify(sig, msg.read_bytes()[1:])


def test_python_signature_verifies_with_tool(tool, tmp_path, set_name, keys):
    sk = keys[set_name]
    pub, msg, sig = tmp_path / "pub", tmp_path / "message", tmp_path / "message.sig"
    data = os.urandom(2000)
    write_armor(pub, set_name, "PUBLIC KEY", sk.public_key().to_bytes())
    write_armor(sig, set_name, "SIGNATURE", sk.sign(data))
    msg.write_bytes(data)
    r = run(tool, "verify", "-p", str(pub), "-x", str(sig), str(msg))
    assert r.returncode == 0 and r.stdout.startswith("Signature verified"), r.stderr
    msg.write_bytes(data + b"\n")
    assert run(tool, "verify", "-p", str(pub), "-x", str(sig), str(msg)).returncode == 1
