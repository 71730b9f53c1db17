# SPDX-License-Identifier: Apache-2.0 OR MIT
# Shared pieces of the package's tests: the C library as a reference (its
# shared libraries through ctypes), the tool, the repository's files.
#
# CTest sets TAMOK_SIGN_LIB_DIR (the folder of libtamok_sign_X.so) and
# TAMOK_SIGN_TOOL (the tamok-sign program); without them the cases that
# compare with the C library or the tool are skipped.
import ctypes
import os
import random
import sys
import threading
import time
from pathlib import Path

import pytest

import tamok_sign

SOURCE_DIR = Path(os.environ.get("TAMOK_SIGN_SOURCE_DIR") or Path(__file__).resolve().parents[2])
SETS = ("A", "B", "C")

try:
    import numpy
except ImportError:  # the buffer cases of numpy are left out
    numpy = None


class CLib:
    """One set's C entries (tamok_X_*) of the shared library."""

    def __init__(self, path: Path, set_name: str):
        self.set = set_name
        self.lib = ctypes.CDLL(str(path))
        self.prefix = f"tamok_{set_name.lower()}_"
        for name in ("get_pk_len_bytes", "get_sk_len_bytes", "get_sn_len_bytes"):
            getattr(self.lib, self.prefix + name).restype = ctypes.c_uint64
        self.pk_len, self.sk_len, self.sig_len = (
            getattr(self.lib, self.prefix + f"get_{n}_len_bytes")() for n in ("pk", "sk", "sn"))
        self.lib.tamok_sign_version.restype = ctypes.c_char_p

    def _fn(self, name):
        return getattr(self.lib, self.prefix + name)

    @staticmethod
    def _out(n):
        return ctypes.create_string_buffer(n), ctypes.c_uint64(0)

    def keygen_from_seed(self, seed: bytes):
        pk, pk_len = self._out(self.pk_len)
        sk, sk_len = self._out(self.sk_len)
        rc = self._fn("keygen_from_seed")(seed, ctypes.c_uint64(len(seed)), pk, ctypes.byref(pk_len), sk,
                                          ctypes.byref(sk_len))
        assert rc == 0
        return pk.raw[:pk_len.value], sk.raw[:sk_len.value]

    def sign_with_rnd(self, sk: bytes, msg: bytes, rnd: bytes) -> bytes:
        sn, sn_len = self._out(self.sig_len)
        rc = self._fn("sign_with_rnd")(sk, ctypes.c_uint64(len(sk)), msg, ctypes.c_uint64(len(msg)), rnd,
                                       ctypes.c_uint64(len(rnd)), sn, ctypes.byref(sn_len))
        assert rc == 0
        return sn.raw[:sn_len.value]

    def verify(self, pk: bytes, sig: bytes, msg: bytes) -> bool:
        return self._fn("verify")(pk, ctypes.c_uint64(len(pk)), sig, ctypes.c_uint64(len(sig)), msg,
                                  ctypes.c_uint64(len(msg))) == 0

    def public_key_from_secret(self, sk: bytes):
        pk, pk_len = self._out(self.pk_len)
        rc = self._fn("public_key_from_secret")(sk, ctypes.c_uint64(len(sk)), pk, ctypes.byref(pk_len))
        return pk.raw[:pk_len.value] if rc == 0 else None

    def xof(self, data: bytes, n: int) -> bytes:
        out = ctypes.create_string_buffer(n)
        assert self.lib.pseudoXOF(ctypes.c_uint64(8 * n), data, ctypes.c_uint64(8 * len(data)), out) == 0
        return out.raw

    def version(self) -> str:
        return self.lib.tamok_sign_version().decode()


@pytest.fixture(scope="session")
def clibs():
    lib_dir = os.environ.get("TAMOK_SIGN_LIB_DIR")
    if not lib_dir:
        pytest.skip("TAMOK_SIGN_LIB_DIR not set: no C library to compare with")
    return {s: CLib(Path(lib_dir) / f"libtamok_sign_{s.lower()}.so", s) for s in SETS}


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("TAMOK_SIGN_TOOL")
    if not path:
        pytest.skip("TAMOK_SIGN_TOOL not set: no tamok-sign to talk to")
    return path


@pytest.fixture(params=SETS)
def set_name(request):
    return request.param


@pytest.fixture
def rng(request):
    """A generator seeded by the test's name: every run draws the same cases."""
    return random.Random(request.node.nodeid)


@pytest.fixture(scope="session")
def keys():
    """One key pair per set, made once (key generation of set C takes a while)."""
    return {s: tamok_sign.SecretKey.from_seed(s, bytes(range(64))) for s in SETS}


def observed_alongside(call):
    """Seconds during which this thread ran while another thread was inside call()."""
    inside = threading.Event()
    done = threading.Event()

    def worker():
        inside.set()
        call()
        inside.clear()
        done.set()

    t = threading.Thread(target=worker)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.001)
    try:
        t.start()
        observed, prev, prev_inside = 0.0, time.monotonic(), False
        while not done.is_set():
            now, now_inside = time.monotonic(), inside.is_set()
            # Counted only between two looks that both found the call running:
            # with the GIL held throughout, no such pair exists.
            if prev_inside and now_inside:
                observed += now - prev
            prev, prev_inside = now, now_inside
        t.join()
    finally:
        sys.setswitchinterval(interval)
    return observed
