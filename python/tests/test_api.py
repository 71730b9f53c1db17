# SPDX-License-Identifier: Apache-2.0 OR MIT
# The package's own behaviour: every refusal with its exception and message,
# the key objects (equality, hashing, pickling, what a secret key refuses),
# threads, and the stub against the module.
import ast
import copy
import inspect
import os
import pickle
import re
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import tamok_sign
from conftest import SETS, observed_alongside

SK = tamok_sign.SecretKey.from_seed("B", bytes(64))
PK = SK.public_key()
SIG = SK.sign(b"message", rnd=bytes(64))
PK_LEN, SK_LEN, SIG_LEN = tamok_sign.sizes("B")


def _finished_signer():
    s = SK.signer()
    s.finalize()
    return s


def _finished_verifier():
    v = PK.verifier(SIG)
    v.update(b"message")
    v.verify()
    return v


REFUSALS = [
    # (what, call, exception, message)
    ("unknown set", lambda: tamok_sign.sizes("D"), ValueError, "unknown parameter set 'D': expected 'A', 'B' or 'C'"),
    ("set not a str", lambda: tamok_sign.SecretKey.generate(b"B"), TypeError, "set: expected 'A', 'B' or 'C'"),
    ("set of a key", lambda: tamok_sign.PublicKey.from_bytes("", PK.to_bytes()), ValueError, "unknown parameter set"),
    ("set with a lone surrogate", lambda: tamok_sign.sizes("B\udc80"), ValueError,
     "unknown parameter set \\(a str that is not valid text\\)"),
    ("long set name", lambda: tamok_sign.SecretKey.generate("BBBBB"), ValueError,
     "unknown parameter set \\(a str of 5 characters\\)"),
    ("check flag not a bool", lambda: tamok_sign.SecretKey.from_bytes("B", SK.to_bytes(), unsafe_skip_check=1),
     TypeError, "unsafe_skip_check: expected True or False, not an object of type int"),
    ("unbound method on another object", lambda: tamok_sign.PublicKey.verify(b"x", SIG, b"m"), TypeError,
     "verify\\(\\) is a method of tamok_sign.PublicKey, called on an object of type bytes"),
    ("short public key", lambda: tamok_sign.PublicKey.from_bytes("B", bytes(PK_LEN - 1)), ValueError,
     f"a public key of set B must be {PK_LEN} bytes, got {PK_LEN - 1}"),
    ("public key of another set", lambda: tamok_sign.PublicKey.from_bytes("A", PK.to_bytes()), ValueError,
     f"a public key of set A must be 1344 bytes, got {PK_LEN}"),
    ("long secret key", lambda: tamok_sign.SecretKey.from_bytes("B", bytes(SK_LEN + 1)), ValueError,
     f"a secret key of set B must be {SK_LEN} bytes, got {SK_LEN + 1}"),
    ("short seed", lambda: tamok_sign.SecretKey.from_seed("B", bytes(63)), ValueError, "seed must be 64 bytes, got 63"),
    ("short rnd", lambda: SK.sign(b"m", rnd=bytes(32)), ValueError, "rnd must be 64 bytes, got 32"),
    ("rnd of the wrong type", lambda: SK.sign(b"m", rnd=64), TypeError, "rnd: expected a bytes-like object"),
    ("message a str", lambda: SK.sign("text"), TypeError, "data: expected a bytes-like object .* not str"),
    ("message a list", lambda: PK.verify(SIG, [1, 2]), TypeError, "data: expected a bytes-like object .* not list"),
    ("short signature", lambda: PK.verify(SIG[:-1], b"message"), ValueError,
     f"a signature of set B must be {SIG_LEN} bytes, got {SIG_LEN - 1}"),
    ("signature a str", lambda: PK.verifier("sig"), TypeError, "sig: expected a bytes-like object"),
    ("long signature to a verifier", lambda: PK.verifier(SIG + b"\0"), ValueError, "a signature of set B must be"),
    ("non-contiguous buffer", lambda: SK.sign(memoryview(bytes(10))[::2]), ValueError,
     "data: expected a C-contiguous buffer"),
    ("chunk a str", lambda: SK.signer().update("abc"), TypeError, "chunk: expected a bytes-like object"),
    ("update after finalize", lambda: _finished_signer().update(b"x"), ValueError, "this Signer was already finalized"),
    ("finalize twice", lambda: _finished_signer().finalize(), ValueError, "this Signer was already finalized"),
    ("update after verify", lambda: _finished_verifier().update(b"x"), ValueError,
     "this Verifier was already finalized"),
    ("verify twice", lambda: _finished_verifier().verify(), ValueError, "this Verifier was already finalized"),
    ("pickle a secret key", lambda: pickle.dumps(SK), TypeError, "cannot be pickled or copied: use to_bytes"),
    ("copy a secret key", lambda: copy.copy(SK), TypeError, "use to_bytes"),
    ("deep-copy a secret key", lambda: copy.deepcopy([SK]), TypeError, "use to_bytes"),
    ("wrong message", lambda: PK.verify(SIG, b"messagE"), tamok_sign.InvalidSignature, "does not verify"),
    ("wrong key", lambda: tamok_sign.SecretKey.from_seed("B", bytes([1]) * 64).public_key().verify(SIG, b"message"),
     tamok_sign.InvalidSignature, "does not verify"),
]


@pytest.mark.parametrize("call,exc,message", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_refusals(call, exc, message):
    with pytest.raises(exc, match=message):
        call()


# Changed anywhere (rho, tr, s, e, t0), a key's parts no longer belong
# together: from_bytes refuses it, and a key loaded without the check has no
# public key.
@pytest.mark.parametrize("set_name", SETS)
def test_public_key_of_a_changed_secret_key(set_name, keys):
    good = keys[set_name].to_bytes()
    for at in (0, 40, len(good) // 2, len(good) - 1):
        changed = bytearray(good)
        changed[at] ^= 0x10
        with pytest.raises(ValueError, match=f"^not a genuine secret key of set {set_name}$"):
            tamok_sign.SecretKey.from_bytes(set_name, changed)
        sk = tamok_sign.SecretKey.from_bytes(set_name, changed, unsafe_skip_check=True)
        with pytest.raises(ValueError, match=f"the secret key of set {set_name} is not genuine"):
            sk.public_key()
    with pytest.raises(ValueError, match=f"^not a genuine secret key of set {set_name}$"):
        tamok_sign.SecretKey.from_bytes(set_name, bytes(len(good)))
    # A genuine key loads checked, and its public key is the one it was made with.
    loaded = tamok_sign.SecretKey.from_bytes(set_name.lower(), memoryview(good))
    assert loaded.public_key() == keys[set_name].public_key()
    assert tamok_sign.SecretKey.from_bytes(set_name, good, unsafe_skip_check=False).to_bytes() == good


def test_refused_rnd_leaves_the_stream_usable():
    signer = SK.signer()
    signer.update(b"message")
    with pytest.raises(ValueError, match="rnd must be 64 bytes"):
        signer.finalize(rnd=bytes(63))
    assert signer.finalize(rnd=bytes(64)) == SIG


def test_keys_as_values():
    same = tamok_sign.PublicKey.from_bytes("B", bytearray(PK.to_bytes()))
    other = tamok_sign.SecretKey.from_seed("B", bytes([7]) * 64).public_key()
    assert same == PK and same is not PK and other != PK and PK != PK.to_bytes()
    assert hash(same) == hash(PK) == hash(PK.to_bytes())
    assert len({PK, same, other}) == 2
    assert pickle.loads(pickle.dumps(PK)) == PK and copy.deepcopy(PK) == PK
    # Pickled as 0.2.0 pickled it, so that those pickles load: the class and the state (set, bytes).
    reduced = PK.__reduce_ex__(2)
    assert reduced[0].__name__ == "__newobj__" and reduced[1] == (tamok_sign.PublicKey,)
    assert reduced[2] == ("B", PK.to_bytes())
    fresh = tamok_sign.PublicKey.__new__(tamok_sign.PublicKey)
    fresh.__setstate__(("B", PK.to_bytes()))
    assert fresh == PK
    assert re.fullmatch(r"<tamok_sign\.PublicKey set=B key_id=[0-9A-F]{16}>", repr(PK))
    assert PK.key_id in repr(PK)
    # A secret key shows its set only, and compares by identity.
    assert repr(SK) == "<tamok_sign.SecretKey set=B>"
    assert tamok_sign.SecretKey.from_bytes("B", SK.to_bytes()) != SK
    assert SK.public_key() is SK.public_key()
    # Lower-case set names are accepted, as by the tool.
    assert tamok_sign.PublicKey.from_bytes("b", PK.to_bytes()).set == "B"


def test_generated_keys_differ(set_name):
    a, b = tamok_sign.SecretKey.generate(set_name), tamok_sign.SecretKey.generate(set_name)
    assert a.to_bytes() != b.to_bytes() and a.set == set_name
    a.public_key().verify(a.sign(b"m"), b"m")


def test_threads_verify_and_sign_with_shared_keys():
    sk = tamok_sign.SecretKey.from_seed("A", bytes(range(64)))
    pk = sk.public_key()
    msgs = [bytes([i]) * (100 * i) for i in range(8)]
    sigs = [sk.sign(m) for m in msgs]
    errors = []

    def work(t):
        try:
            for i in range(20):
                j = (t + i) % len(msgs)
                pk.verify(sigs[j], msgs[j])
                with pytest.raises(tamok_sign.InvalidSignature):
                    pk.verify(sigs[j], msgs[(j + 1) % len(msgs)])
                if i % 5 == 0:
                    pk.verify(sk.sign(msgs[j]), msgs[j])
        except BaseException as e:  # reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


def test_one_stream_shared_by_threads():
    # Large chunks are hashed without the GIL; the stream's lock keeps them
    # whole, so the result is that of some order of the chunks.
    chunk = bytes(100_000)
    signer = SK.signer()
    threads = [threading.Thread(target=lambda: [signer.update(chunk) for _ in range(5)]) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    PK.verify(signer.finalize(), chunk * 20)


def _stub():
    return ast.parse((Path(tamok_sign.__file__).parent / "__init__.pyi").read_text())


def _params(node):
    return [a.arg for a in node.args.posonlyargs + node.args.args + node.args.kwonlyargs]


def _runtime_params(fn):
    # Every entry carries its signature (__text_signature__), as help() shows it.
    return list(inspect.signature(fn).parameters)


def test_stub_is_the_whole_interface():
    stub = _stub()
    top = {n.name: n for n in stub.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    top.update({n.target.id: n for n in stub.body if isinstance(n, ast.AnnAssign)})
    assert set(top) == set(tamok_sign.__all__)
    assert _params(top["sizes"]) == _runtime_params(tamok_sign.sizes)
    for name, node in top.items():
        if not isinstance(node, ast.ClassDef) or name in ("InvalidSignature", "LoadedSignature"):
            continue
        cls = getattr(tamok_sign, name)
        members = {n.name: n for n in node.body if isinstance(n, ast.FunctionDef)}
        public = {m for m in vars(cls) if not m.startswith("_")}
        assert {m for m in members if not m.startswith("_")} == public, name
        for m, fn in members.items():
            if isinstance(vars(cls)[m], property):
                continue
            static = any(isinstance(d, ast.Name) and d.id == "staticmethod" for d in fn.decorator_list)
            assert _runtime_params(getattr(cls, m)) == _params(fn), f"{name}.{m}"
            assert static == isinstance(vars(cls)[m], staticmethod), f"{name}.{m}"
    assert issubclass(tamok_sign.InvalidSignature, Exception)
    assert (Path(tamok_sign.__file__).parent / "py.typed").is_file()


def test_nothing_to_load_but_the_module():
    # The library is linked into the module: importing it maps no libtamok.
    code = "import tamok_sign; print(open('/proc/self/maps').read())"
    maps = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert "_native" in maps and "libtamok" not in maps
    with pytest.raises(TypeError):
        type("Sub", (tamok_sign.SecretKey,), {})


def test_module_bound_at_load_time():
    # Linked with -z now and -z relro (CMake's and pip's builds alike): a
    # lazily bound call would pass through the dynamic linker's trampoline,
    # which leaves the vector registers (secrets among them) on the stack.
    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("readelf not found")
    so = tamok_sign._native.__file__
    dyn = subprocess.run([readelf, "-d", "-W", so], capture_output=True, text=True, check=True).stdout
    phdrs = subprocess.run([readelf, "-l", "-W", so], capture_output=True, text=True, check=True).stdout
    assert re.search(r"\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*[: ]NOW", dyn), dyn
    assert re.search(r"^\s*GNU_RELRO\s", phdrs, re.M), phdrs


@pytest.mark.parametrize("what", ["verify", "sign", "update"])
def test_long_calls_release_the_gil(what):
    sk = tamok_sign.SecretKey.from_seed("A", bytes(64))
    pk = sk.public_key()
    big = bytes(32 << 20)  # about 0.1 s of hashing
    sig = sk.sign(big)
    call = {
        "verify": lambda: pk.verify(sig, big),
        "sign": lambda: sk.sign(big),
        "update": lambda: sk.signer().update(big),
    }[what]
    t0 = time.monotonic()
    call()
    alone = time.monotonic() - t0
    assert observed_alongside(call) > alone / 4


def test_small_update_waits_for_a_busy_stream_without_the_gil():
    # One thread hashes a large chunk into a Signer (without the GIL, holding
    # the stream's lock); another's small update on the same Signer must wait
    # for the lock with the GIL let go, or the interpreter stalls meanwhile.
    signer = SK.signer()
    big = bytes(64 << 20)  # about 0.2 s of hashing
    inside = threading.Event()

    def feed():
        inside.set()
        signer.update(big)

    t0 = time.monotonic()
    feeder = threading.Thread(target=feed)
    feeder.start()
    inside.wait()
    time.sleep(0.01)  # the feeder is inside its update by now
    waited = observed_alongside(lambda: signer.update(b"x"))
    feeder.join()
    elapsed = time.monotonic() - t0
    assert waited > elapsed / 4, (waited, elapsed)
    # Both pieces went in, whole, in some order.
    sig = signer.finalize()
    ok = [m for m in (big + b"x", b"x" + big) if tamok_sign.verify_batch([(PK, sig, m)])[0]]
    assert len(ok) == 1


def test_help_shows_signatures_and_the_package_names():
    import pydoc
    text = pydoc.render_doc(tamok_sign, renderer=pydoc.plaintext)
    for leftover in ("handle", "-> object", "anonymous namespace", "_native.", "Overloaded function", "arg0"):
        assert leftover not in text, leftover
    for shown in ("sign(self, data, rnd=None)", "verify_batch(items, threads=None)",
                  "from_bytes(set, data, *, unsafe_skip_check=False)", "verify_many(self, sigs, datas, threads=None)",
                  "finalize(self, rnd=None)", "class Signer", "class Verifier"):
        assert shown in text, shown
    for name in ("PublicKey", "SecretKey", "Signer", "Verifier"):
        cls = getattr(tamok_sign, name)
        assert repr(cls) == f"<class 'tamok_sign.{name}'>"
        for member, raw in vars(cls).items():
            if member.startswith("__") and member not in ("__eq__", "__hash__", "__repr__"):
                continue
            fn = raw.fget if isinstance(raw, property) else getattr(cls, member)
            if callable(fn):
                assert fn.__doc__ and fn.__doc__.strip(), f"{name}.{member}"
                inspect.signature(fn)  # every entry has one


def test_importing_from_the_source_folder_says_why():
    # Python run inside python/ finds the source tamok_sign first, which has
    # no compiled module beside it.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    from conftest import SOURCE_DIR
    r = subprocess.run([sys.executable, "-c", "import tamok_sign"], capture_output=True, text=True,
                       cwd=SOURCE_DIR / "python", env=env)
    assert r.returncode == 1
    assert "ModuleNotFoundError: tamok_sign._native is not built beside this tamok_sign: this is the source folder" \
        in r.stderr, r.stderr
