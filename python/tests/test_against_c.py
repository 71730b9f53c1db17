# SPDX-License-Identifier: Apache-2.0 OR MIT
# Every entry of the package gives the C library's bytes: keys from seeds,
# signatures with given randomness, streams split anywhere, the public key of
# a key read from bytes, the key id; and the committed known-answer files.
import array
import re
from pathlib import Path

import pytest

import tamok_sign
from conftest import SETS, SOURCE_DIR, numpy


def test_version_sets_and_sizes(clibs):
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert tamok_sign.__version__ == re.search(r"project\(TamokSign VERSION ([0-9.]+)", cmake)[1]
    assert tamok_sign.__version__ == clibs["B"].version()
    assert tamok_sign.SETS == SETS
    for s, c in clibs.items():
        assert tamok_sign.sizes(s) == (c.pk_len, c.sk_len, c.sig_len)
    assert tamok_sign.sizes("B") == (2368, 4608, 5449)


def test_keys_from_seed(clibs, set_name, rng):
    c = clibs[set_name]
    for _ in range(3):
        seed = rng.randbytes(64)
        pk, sk = c.keygen_from_seed(seed)
        key = tamok_sign.SecretKey.from_seed(set_name, seed)
        assert key.to_bytes() == sk and key.set == set_name
        assert key.public_key().to_bytes() == pk and key.public_key().set == set_name
        # A key read back from its bytes recomputes the same public key.
        assert tamok_sign.SecretKey.from_bytes(set_name, sk).public_key().to_bytes() == pk
        assert c.public_key_from_secret(sk) == pk
        # The key id: the first 8 bytes of tr = XOF(pk), which the secret key
        # also holds (after rho and sign_seed), as the tool shows it.
        assert key.public_key().key_id == c.xof(pk, 64)[:8].hex().upper() == sk[128:136].hex().upper()


@pytest.mark.parametrize("mlen", [0, 1, 33, 1000])
def test_signatures_with_rnd(clibs, set_name, rng, keys, mlen):
    c, sk = clibs[set_name], keys[set_name]
    pk = sk.public_key()
    msg, rnd = rng.randbytes(mlen), rng.randbytes(64)
    sig = sk.sign(msg, rnd=rnd)
    assert sig == c.sign_with_rnd(sk.to_bytes(), msg, rnd)
    assert c.verify(pk.to_bytes(), sig, msg)
    pk.verify(sig, msg)
    # Fresh randomness: a different signature each time, valid in C.
    fresh = sk.sign(msg)
    assert fresh != sk.sign(msg) and c.verify(pk.to_bytes(), fresh, msg)
    # A signature of the C library verifies in Python, a changed one not.
    pk.verify(c.sign_with_rnd(sk.to_bytes(), msg, rng.randbytes(64)), msg)
    bad = bytearray(sig)
    bad[rng.randrange(len(bad))] ^= 1 << rng.randrange(8)
    with pytest.raises(tamok_sign.InvalidSignature):
        pk.verify(bad, msg)
    with pytest.raises(tamok_sign.InvalidSignature):
        pk.verify(sig, msg + b"!")


def _pieces(rng, msg):
    """msg cut at random points, empty pieces included."""
    cuts = sorted(rng.randrange(len(msg) + 1) for _ in range(rng.randrange(1, 6)))
    return [msg[a:b] for a, b in zip([0] + cuts, cuts + [len(msg)])]


# Large enough for the update that runs without the GIL.
@pytest.mark.parametrize("mlen", [0, 700, 70_000])
def test_streams_split_anywhere(clibs, set_name, rng, keys, mlen):
    c, sk = clibs[set_name], keys[set_name]
    pk = sk.public_key()
    msg, rnd = rng.randbytes(mlen), rng.randbytes(64)
    expected = c.sign_with_rnd(sk.to_bytes(), msg, rnd)
    for _ in range(3):
        signer = sk.signer()
        for piece in _pieces(rng, msg):
            signer.update(memoryview(piece))
        assert signer.finalize(rnd=rnd) == expected
        verifier = pk.verifier(expected)
        for piece in _pieces(rng, msg):
            verifier.update(bytearray(piece))
        verifier.verify()
    verifier = pk.verifier(expected)
    verifier.update(msg + b"\0")
    with pytest.raises(tamok_sign.InvalidSignature):
        verifier.verify()


BUFFERS = [
    ("bytes", bytes),
    ("bytearray", bytearray),
    ("memoryview", memoryview),
    ("memoryview slice", lambda b: memoryview(b"~" + b + b"~")[1:-1]),
    ("array of 32-bit words", lambda b: array.array("I", b) if len(b) % 4 == 0 else array.array("B", b)),
]
if numpy is not None:
    BUFFERS += [
        ("numpy uint8", lambda b: numpy.frombuffer(b, dtype=numpy.uint8)),
        ("numpy 2-D", lambda b: numpy.frombuffer(b, dtype=numpy.int16 if len(b) % 4 == 0 else numpy.uint8)
         .reshape(2, -1) if len(b) % 2 == 0 else numpy.frombuffer(b, dtype=numpy.uint8).reshape(1, -1)),
    ]


@pytest.mark.parametrize("make", [m for _, m in BUFFERS], ids=[n for n, _ in BUFFERS])
def test_any_contiguous_buffer(set_name, keys, make):
    sk = keys[set_name]
    pk = sk.public_key()
    msg, rnd, seed = bytes(range(256)) * 4, bytes(range(64, 128)), bytes(range(1, 65))
    sig = sk.sign(msg, rnd=rnd)
    assert sk.sign(make(msg), rnd=make(rnd)) == sig
    pk.verify(make(sig), make(msg))
    assert tamok_sign.PublicKey.from_bytes(set_name, make(pk.to_bytes())) == pk
    assert tamok_sign.SecretKey.from_bytes(set_name, make(sk.to_bytes())).to_bytes() == sk.to_bytes()
    assert (tamok_sign.SecretKey.from_seed(set_name, make(seed)).to_bytes()
            == tamok_sign.SecretKey.from_seed(set_name, seed).to_bytes())
    signer = sk.signer()
    signer.update(make(msg))
    assert signer.finalize(rnd=make(rnd)) == sig
    verifier = pk.verifier(make(sig))
    verifier.update(make(msg))
    verifier.verify()


def _records(path: Path):
    for block in path.read_text().split("\n\n"):
        fields = dict(re.findall(r"^(\w+) = (\S*)$", block, re.M))
        if "sm" in fields:
            yield {k: v if k in ("count", "mlen", "smlen") else bytes.fromhex(v) for k, v in fields.items()}


@pytest.mark.parametrize("set_name", SETS)
def test_known_answer_files(set_name):
    records = list(_records(SOURCE_DIR / "tests" / "kat" / f"tamok_sign_{set_name.lower()}.rsp"))
    assert len(records) == 10
    sig_len = tamok_sign.sizes(set_name)[2]
    for r in records:
        sig, msg = r["sm"][:sig_len], r["sm"][sig_len:]
        assert msg == r["msg"] and len(r["sm"]) == int(r["smlen"])
        pk = tamok_sign.PublicKey.from_bytes(set_name, r["pk"])
        sk = tamok_sign.SecretKey.from_bytes(set_name, r["sk"])
        pk.verify(sig, msg)
        assert sk.public_key() == pk and pk.to_bytes() == r["pk"] and sk.to_bytes() == r["sk"]
        with pytest.raises(tamok_sign.InvalidSignature):
            pk.verify(sig, msg[:-1])
