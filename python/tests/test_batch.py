# SPDX-License-Identifier: Apache-2.0 OR MIT
# Batches: verify_batch, PublicKey.verify_many and SecretKey.sign_many give
# what one call at a time gives, for every thread count; a bad item raises,
# naming its index, before any work; every buffer is let go afterwards.
import time

import pytest

import tamok_sign
from conftest import SETS, observed_alongside

THREADS = [None, 1, 2, 5, 1000]


def _one_at_a_time(pk, sig, data):
    try:
        pk.verify(sig, data)
        return True
    except tamok_sign.InvalidSignature:
        return False


@pytest.fixture(scope="module")
def mixed(keys):
    """Items of all three sets: good signatures, altered ones, signatures
    under another key or of another message, as bytes, bytearray and
    memoryview."""
    items = []
    for n, set_name in enumerate(SETS):
        sk = keys[set_name]
        pk = sk.public_key()
        other = tamok_sign.SecretKey.from_seed(set_name, bytes([n + 1]) * 64)
        for i in range(6):
            msg = bytes([i]) * (37 * i)
            sig = bytearray((other if i == 4 else sk).sign(msg))
            if i == 2:
                sig[i * 97] ^= 1
            data = msg + b"!" if i == 5 else msg
            items.append((pk, [bytes, bytearray, memoryview][i % 3](sig), data))
    expected = [_one_at_a_time(*item) for item in items]
    assert any(expected) and not all(expected)
    return items, expected


@pytest.mark.parametrize("threads", THREADS)
def test_verify_batch_equals_one_at_a_time(mixed, threads):
    items, expected = mixed
    assert tamok_sign.verify_batch(items, threads=threads) == expected
    assert tamok_sign.verify_batch(iter(items), threads) == expected  # any iterable
    assert tamok_sign.verify_batch([]) == []


@pytest.mark.parametrize("threads", THREADS)
def test_verify_many_and_sign_many(keys, threads):
    sk = keys["A"]
    pk = sk.public_key()
    datas = [bytes([i]) * i for i in range(40)] + [b"same", b"same"]
    sigs = sk.sign_many(datas, threads=threads)
    assert len(sigs) == len(datas) and all(isinstance(s, bytes) for s in sigs)
    # Fresh randomness per item: the same message signs differently.
    assert sigs[-1] != sigs[-2] and len(set(sigs)) == len(sigs)
    for sig, data in zip(sigs, datas):
        pk.verify(sig, data)
    assert pk.verify_many(sigs, datas, threads=threads) == [True] * len(datas)
    # Each signature moved to the next message: it verifies only where the
    # two messages are equal (the two b"same").
    n = len(datas)
    moved = pk.verify_many(sigs[1:] + sigs[:1], datas, threads)
    assert moved == [datas[(i + 1) % n] == datas[i] for i in range(n)] and moved.count(True) == 1
    assert sk.sign_many([]) == [] and pk.verify_many([], []) == []


def _bad(pk, sig):
    return [
        # (what, call, exception, message)
        ("not a tuple", lambda: tamok_sign.verify_batch([(pk, sig, b"m"), sig]), TypeError,
         r"^items\[1\]: expected a tuple \(PublicKey, sig, data\), not an object of type bytes$"),
        ("a tuple of two", lambda: tamok_sign.verify_batch([(pk, sig, b"m")] * 3 + [(pk, sig)]), TypeError,
         r"^items\[3\]: expected a tuple \(PublicKey, sig, data\), not a tuple of 2 items$"),
        ("no PublicKey", lambda: tamok_sign.verify_batch([(pk, sig, b"m"), (pk.to_bytes(), sig, b"m")]), TypeError,
         r"^items\[1\]: expected a PublicKey first, not an object of type bytes$"),
        ("short signature", lambda: tamok_sign.verify_batch([(pk, sig, b"m"), (pk, sig, b"m"), (pk, sig[:-1], b"m")]),
         ValueError, rf"^items\[2\]: a signature of set A must be {len(sig)} bytes, got {len(sig) - 1}$"),
        ("message a str", lambda: tamok_sign.verify_batch([(pk, sig, "m")]), TypeError,
         r"^items\[0\]: data: expected a bytes-like object"),
        ("not iterable", lambda: tamok_sign.verify_batch(3), TypeError, r"^items: expected an iterable, not int$"),
        ("a buffer for the items", lambda: tamok_sign.verify_batch(sig), TypeError,
         r"^items: expected an iterable of items, not bytes$"),
        ("lengths differ", lambda: pk.verify_many([sig, sig], [b"m"]), ValueError,
         r"^sigs and datas differ in length: 2 and 1$"),
        ("bad signature of many", lambda: pk.verify_many([sig, 7], [b"m", b"m"]), TypeError,
         r"^sigs\[1\]: sig: expected a bytes-like object"),
        ("bad message of many", lambda: pk.verify_many([sig, sig], [b"m", None]), TypeError,
         r"^datas\[1\]: data: expected a bytes-like object"),
        ("bad message to sign", lambda: keys_a().sign_many([b"m", b"m", "text"]), TypeError,
         r"^datas\[2\]: data: expected a bytes-like object"),
        ("no threads", lambda: tamok_sign.verify_batch([], threads=0), ValueError, r"^threads must be at least 1$"),
        ("negative threads", lambda: pk.verify_many([], [], threads=-2), ValueError, r"^threads must be at least 1$"),
        ("threads a str", lambda: keys_a().sign_many([], threads="4"), TypeError,
         r"^threads: expected None or an int, not str$"),
        ("threads a bool", lambda: tamok_sign.verify_batch([], threads=True), TypeError,
         r"^threads: expected None or an int, not bool$"),
    ]


def keys_a():
    return tamok_sign.SecretKey.from_seed("A", bytes(64))


PK_A = keys_a().public_key()
SIG_A = keys_a().sign(b"m")
BAD = _bad(PK_A, SIG_A)


@pytest.mark.parametrize("call,exc,message", [b[1:] for b in BAD], ids=[b[0] for b in BAD])
def test_bad_items_raise_with_their_index(call, exc, message):
    with pytest.raises(exc, match=message):
        call()


def test_buffers_are_let_go_after_the_call():
    # A bytearray with an export held cannot be resized: after a batch (done
    # or refused half-way) none may be left.
    sig, msg = bytearray(SIG_A), bytearray(b"m")
    for call in (lambda: PK_A.verify_many([sig] * 3, [msg] * 3, threads=2),
                 lambda: tamok_sign.verify_batch([(PK_A, sig, msg)] * 3 + [(PK_A, sig, "bad")]),
                 lambda: keys_a().sign_many([msg] * 3 + [None])):
        try:
            call()
        except TypeError:
            pass
        msg += b"x"
        del msg[-1:]
        sig += b"x"
        del sig[-1:]


def test_a_batch_releases_the_gil(keys):
    sk = keys["B"]
    datas = [bytes(4096)] * 2000
    sigs = sk.sign_many(datas[:1]) * len(datas)
    pk = sk.public_key()
    t0 = time.monotonic()
    pk.verify_many(sigs, datas, threads=1)
    alone = time.monotonic() - t0
    assert observed_alongside(lambda: pk.verify_many(sigs, datas, threads=1)) > alone / 4
