# SPDX-License-Identifier: Apache-2.0 OR MIT
# The tool's key and signature files: read what tamok-sign writes and write
# what it reads (both ways through the tool), byte for byte the same files,
# the older expanded secret key files, and the refusals of damaged ones.
import base64
import os
import stat
import subprocess

import pytest

import tamok_sign

PASS = "correct horse"


def run(tool, *args, passphrase=None, folder=None):
    """The tool's run; a passphrase goes to it on its standard input (--passphrase-fd 0)."""
    if passphrase is None:
        return subprocess.run([tool, *args], capture_output=True, text=True)
    (folder / "pass").write_text(passphrase + "\n")
    with open(folder / "pass") as f:
        return subprocess.run([tool, args[0], "--passphrase-fd", "0", *args[1:]], capture_output=True, text=True,
                              stdin=f)


def keygen(tool, folder, set_name, name, passphrase=None):
    pub, key = folder / f"{name}.pub", folder / f"{name}.key"
    args = ["keygen", "-S", set_name, "-p", str(pub), "-s", str(key)]
    r = run(tool, *args, passphrase=passphrase, folder=folder) if passphrase else run(tool, *args, "-W")
    assert r.returncode == 0, r.stderr
    return pub, key


def sign_with_tool(tool, key, message, sig, passphrase=None, folder=None):
    r = run(tool, "sign", "-s", str(key), "-o", str(sig), str(message), passphrase=passphrase, folder=folder)
    assert r.returncode == 0, r.stderr


@pytest.mark.parametrize("set_name", ["A", "B", "C"])
def test_tool_files_read_and_written_alike(tool, tmp_path, set_name):
    pub, key = keygen(tool, tmp_path, set_name, "t")
    message = tmp_path / "message"
    message.write_bytes(b"signed by the tool\n" * 100)
    sign_with_tool(tool, key, message, tmp_path / "message.sig")

    pk = tamok_sign.load_public_key(pub)
    sk = tamok_sign.load_secret_key(str(key))
    loaded = tamok_sign.load_signature(tmp_path / "message.sig")
    assert sk.public_key() == pk and pk.set == loaded.set == set_name
    assert loaded.key_id == pk.key_id and loaded.comment is None
    pk.verify(loaded.signature, message.read_bytes())
    # The same files again, from Python.
    sk.public_key().save(tmp_path / "py.pub")
    sk.save(tmp_path / "py.key")
    assert (tmp_path / "py.pub").read_bytes() == pub.read_bytes()
    assert (tmp_path / "py.key").read_bytes() == key.read_bytes()
    # Bytes in place of a path.
    assert tamok_sign.load_public_key(bytearray(pub.read_bytes())) == pk
    assert tamok_sign.load_secret_key(memoryview(key.read_bytes())).public_key() == pk


def test_passphrase_files_both_ways(tool, tmp_path):
    pub, key = keygen(tool, tmp_path, "A", "t", passphrase=PASS)
    sk = tamok_sign.load_secret_key(key, passphrase=PASS)
    assert sk.public_key() == tamok_sign.load_public_key(pub)
    assert tamok_sign.load_secret_key(key, PASS.encode()).to_bytes() == sk.to_bytes()
    for wrong, exc, message in [(None, ValueError, "protected by a passphrase"),
                                ("correct horsE", ValueError, "wrong passphrase or damaged key file"),
                                ("", ValueError, "the passphrase is empty"),
                                (7, TypeError, "passphrase: expected str or bytes, not int")]:
        with pytest.raises(exc, match=message):
            tamok_sign.load_secret_key(key, wrong)

    # Written by Python under a passphrase, used by the tool.
    mine = tamok_sign.SecretKey.generate("A")
    mine.save(tmp_path / "mine.key", passphrase="another one")
    mine.public_key().save(tmp_path / "mine.pub")
    text = (tmp_path / "mine.key").read_text()
    assert len(base64.b64decode("".join(text.splitlines()[3:-1]))) == 138
    message = tmp_path / "m"
    message.write_bytes(b"m")
    sign_with_tool(tool, tmp_path / "mine.key", message, tmp_path / "m.sig", passphrase="another one",
                   folder=tmp_path)
    r = run(tool, "verify", "-p", str(tmp_path / "mine.pub"), "-x", str(tmp_path / "m.sig"), str(message))
    assert r.returncode == 0 and mine.public_key().key_id in r.stdout, r.stdout + r.stderr
    assert tamok_sign.load_secret_key(tmp_path / "mine.key", "another one").to_bytes() == mine.to_bytes()


def _armor(set_name, kind, body, header=""):
    b64 = base64.b64encode(body).decode()
    lines = [b64[i:i + 64] for i in range(0, len(b64), 64)]
    return (f"-----BEGIN TAMOK-SIGN {set_name} {kind}-----\n{header}" + "\n".join(lines)
            + f"\n-----END TAMOK-SIGN {set_name} {kind}-----\n").encode()


def test_expanded_secret_key_files(tool, tmp_path):
    # Older versions wrote the expanded key, without header lines; a key made
    # from its expanded bytes is written so again.
    sk = tamok_sign.SecretKey.from_seed("A", bytes(range(64)))
    old = tmp_path / "old.key"
    old.write_bytes(_armor("A", "SECRET KEY", sk.to_bytes()))
    os.chmod(old, 0o600)
    assert tamok_sign.load_secret_key(old).to_bytes() == sk.to_bytes()
    expanded = tamok_sign.SecretKey.from_bytes("A", sk.to_bytes())
    expanded.save(tmp_path / "x.key")
    message = tmp_path / "m"
    message.write_bytes(b"m")
    sign_with_tool(tool, tmp_path / "x.key", message, tmp_path / "m.sig")
    sk.public_key().verify(tamok_sign.load_signature(tmp_path / "m.sig").signature, b"m")
    with pytest.raises(ValueError, match="has no seed"):
        expanded.save(tmp_path / "y.key", passphrase="p")
    assert not (tmp_path / "y.key").exists()


SK = tamok_sign.SecretKey.from_seed("A", bytes(range(64)))
PK = SK.public_key()
SIG = SK.sign(b"m")
PUB_FILE = tamok_sign._files.public_key_file(PK)
KEY_FILE = tamok_sign._files.secret_key_file(SK)
SIG_FILE = _armor("A", "SIGNATURE", SIG, f"Key-ID: {PK.key_id}\n\n")
SEED_BODY = base64.b64decode(b"".join(KEY_FILE.splitlines()[3:-1]))


def _changed_body(body, at, value):
    b = bytearray(body)
    b[at] = value
    return _armor("A", "SECRET KEY", bytes(b), f"Key-ID: {PK.key_id}\n\n")


DAMAGED = [
    # (what, load, file bytes, message)
    ("empty", tamok_sign.load_public_key, b"", "no BEGIN line"),
    ("not armor", tamok_sign.load_public_key, b"hello\n", r"line 1 is not a BEGIN TAMOK-SIGN line"),
    ("another kind", tamok_sign.load_public_key, KEY_FILE, "a secret key file, not a public key file"),
    ("unknown set", tamok_sign.load_public_key, PUB_FILE.replace(b" A PUBLIC", b" D PUBLIC"), "line 1 is not a BEGIN"),
    ("END of another set", tamok_sign.load_public_key, PUB_FILE.replace(b"END TAMOK-SIGN A", b"END TAMOK-SIGN B"),
     "not the END line"),
    ("no END line", tamok_sign.load_public_key, PUB_FILE.rsplit(b"-----END", 1)[0], "no END line"),
    ("data after the END line", tamok_sign.load_public_key, PUB_FILE + b"more\n", "data after the END line"),
    ("wrong Key-ID", tamok_sign.load_public_key, PUB_FILE.replace(PK.key_id.encode(), b"0123456789ABCDEF"),
     r"the Key-ID line \(0123456789ABCDEF\) is not the id of the key"),
    ("short Key-ID", tamok_sign.load_public_key, PUB_FILE.replace(PK.key_id.encode(), b"0123"),
     "not 16 hexadecimal digits"),
    ("unknown header", tamok_sign.load_public_key, PUB_FILE.replace(b"Key-ID", b"Key-Id"), "unknown or repeated"),
    ("no blank after the header", tamok_sign.load_public_key, PUB_FILE.replace(b"\n\n", b"\n", 1),
     "a blank line must end the header lines"),
    ("short line inside", tamok_sign.load_public_key, PUB_FILE.replace(b"\n", b"\nQ\n", 4), "not a line of the base64"),
    ("not canonical base64", tamok_sign.load_signature, SIG_FILE.replace(b"=\n", b"\n"), "base64"),
    ("public key of another length", tamok_sign.load_public_key, _armor("A", "PUBLIC KEY", PK.to_bytes()[:-3]),
     "a public key of set A must be 1344 bytes"),
    ("signature of another length", tamok_sign.load_signature, _armor("A", "SIGNATURE", SIG + b"\0\0\0"),
     "a signature of set A must be"),
    ("changed seed", tamok_sign.load_secret_key, _changed_body(SEED_BODY, 40, SEED_BODY[40] ^ 1),
     r"damaged key file \(its seed does not give its key id\)"),
    ("unknown version", tamok_sign.load_secret_key, _changed_body(SEED_BODY, 0, 2), "version 2"),
    ("unknown protection", tamok_sign.load_secret_key, _changed_body(SEED_BODY, 1, 9), r"protected in a way \(9\)"),
    ("short seed file", tamok_sign.load_secret_key, _armor("A", "SECRET KEY", SEED_BODY[:-1]), "wrong length"),
    ("changed expanded key", tamok_sign.load_secret_key,
     _armor("A", "SECRET KEY", SK.to_bytes()[:-1] + bytes([SK.to_bytes()[-1] ^ 1])), "not a genuine secret key of set A"),
    ("Argon2id limits out of bounds", tamok_sign.load_secret_key,
     _armor("A", "SECRET KEY", bytes([1, 1]) + SEED_BODY[2:10] + b"\0\0\0\x41\0\0\0\x08" + bytes(120)),
     r"Argon2id limits of 65 passes and 8 KiB are out of bounds"),
    ("not ASCII", tamok_sign.load_public_key, PUB_FILE.replace(b"A PUBLIC", "\u00e9".encode()), "not ASCII"),
]


@pytest.mark.parametrize("load,data,message", [d[1:] for d in DAMAGED], ids=[d[0] for d in DAMAGED])
def test_damaged_files_are_refused(load, data, message):
    with pytest.raises(ValueError, match=message):
        load(data, "p") if load is tamok_sign.load_secret_key else load(data)


def test_layout_slack_is_accepted():
    for text in (PUB_FILE.replace(b"\n", b"\r\n"), b"\n\n" + PUB_FILE + b"\n\n", PUB_FILE.replace(b"\n", b"  \t\n"),
                 PUB_FILE.rstrip(b"\n")):
        assert tamok_sign.load_public_key(text) == PK
    # A file without header lines, as older versions wrote them.
    assert tamok_sign.load_public_key(_armor("A", "PUBLIC KEY", PK.to_bytes())) == PK
    assert tamok_sign.load_secret_key(_armor("A", "SECRET KEY", SEED_BODY)).to_bytes() == SK.to_bytes()


def test_signature_files_keep_their_fields_and_skip_what_follows():
    with_comment = SIG_FILE.replace(b"\n\n", b"\nComment: made in a test\n\n", 1)
    loaded = tamok_sign.load_signature(with_comment)
    assert loaded == (SIG, "A", PK.key_id, "made in a test") and loaded.signature == SIG
    # What a later tool may add (header lines it knows, sections after the END line) is left unread.
    later = SIG_FILE.replace(b"\n\n", b"\nTrusted-Thing: x\n\n", 1) + b"Trusted comment: text\nAAAA\n"
    assert tamok_sign.load_signature(later).signature == SIG


def test_save_writes_new_files_only(tmp_path):
    SK.save(tmp_path / "k")
    PK.save(str(tmp_path / "p"))
    assert stat.S_IMODE(os.stat(tmp_path / "k").st_mode) == 0o600
    assert (tmp_path / "k").read_bytes() == KEY_FILE and (tmp_path / "p").read_bytes() == PUB_FILE
    for call in (lambda: SK.save(tmp_path / "k"), lambda: PK.save(tmp_path / "k")):
        with pytest.raises(FileExistsError):
            call()
    assert (tmp_path / "k").read_bytes() == KEY_FILE
    with pytest.raises(TypeError, match="expected a path or the bytes"):
        tamok_sign.load_public_key(3)
