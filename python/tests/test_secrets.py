# SPDX-License-Identifier: Apache-2.0 OR MIT
# No secret byte in any exception, warning or repr, for any wrong call: a
# wrong argument count, a wrong keyword, a wrong type, of every entry that
# takes a secret (the table), and a sweep over every entry of the module.
import base64
import inspect
import random
import warnings

import pytest

import tamok_sign
from tamok_sign import PublicKey, SecretKey

_rng = random.Random(25)
SEED = bytes(_rng.randrange(256) for _ in range(64))
RND = bytes(_rng.randrange(256) for _ in range(64))
SK = SecretKey.from_seed("B", SEED)
KEY = SK.to_bytes()
PK = SK.public_key()
PASS = bytes(_rng.randrange(97, 123) for _ in range(24))  # a passphrase of letters
KEY_FILE = tamok_sign._files.secret_key_file(SK)
# The file's bytes hold the seed after 10 public bytes: base64 lines of the
# file are windows of these (the first 10 bytes are taken out as public below).
KEY_FILE_BODY = base64.b64decode(b"".join(KEY_FILE.splitlines()[3:-1]))
PKCS8_DER = SK.to_pkcs8(encoding="DER")  # its last 64 bytes are the seed
PKCS8_PEM = SK.to_pkcs8()
SECRETS = {"key": KEY, "seed": SEED, "rnd": RND, "passphrase": PASS, "key file": KEY_FILE_BODY, "pkcs8": PKCS8_DER}


# The secret key holds public parts too: the public key's seed, and tr,
# whose first 8 bytes are the key id that repr(PublicKey) shows.
_tr_at = KEY.index(bytes.fromhex(PK.key_id))
PUBLIC = (PK.to_bytes(), KEY[_tr_at:_tr_at + 64], bytes([1, 0]) + bytes.fromhex(PK.key_id))


def _forms(secret):
    """Every 8-byte window of the secret (but those of its public parts) as
    text could show it: hex either case, the escapes of a bytes repr,
    latin-1 and base64."""
    for i in range(len(secret) - 7):
        w = secret[i:i + 8]
        if any(w in p for p in PUBLIC):
            continue
        yield w.hex()
        yield w.hex().upper()
        yield repr(w)[2:-1]
        yield w.decode("latin-1")
    for i in range(0, len(secret) - 11, 3):  # base64 of windows aligned to its 3-byte groups
        if not any(secret[i:i + 12] in p for p in PUBLIC):
            yield base64.b64encode(secret[i:i + 12]).decode()


FORMS = {name: set(_forms(s)) for name, s in SECRETS.items()}
FORM_LENGTHS = {name: sorted({len(f) for f in forms}) for name, forms in FORMS.items()}
assert len(FORMS["key"]) > 4 * (len(KEY) - 200)  # the public parts are a small share of the key


def _texts(exc):
    """str and repr of an exception and of every exception behind it."""
    seen = []
    while exc is not None and exc not in seen:
        seen.append(exc)
        exc = exc.__cause__ or exc.__context__
    return [t for e in seen for t in (str(e), repr(e), *map(repr, e.args), *map(str, e.args))]


def assert_no_secret(texts, what):
    for text in texts:
        assert "Invoked with" not in text and "incompatible function arguments" not in text, (what, text)
        for name, forms in FORMS.items():
            # Every piece of the text as long as some form, looked up in the forms.
            hit = next((text[i:i + n] for n in FORM_LENGTHS[name] for i in range(len(text) - n + 1)
                        if text[i:i + n] in forms), None)
            assert hit is None, f"{what}: the {name} shows in {text[:200]!r}"


def _signer():
    return SK.signer()


# (what, call): each raises TypeError or ValueError, and says nothing of the secret.
WRONG_CALLS = [
    # SecretKey.from_bytes(set, data, *, unsafe_skip_check=False)
    ("from_bytes: the key alone", lambda: SecretKey.from_bytes(KEY)),
    ("from_bytes: one argument too many", lambda: SecretKey.from_bytes("B", KEY, KEY)),
    ("from_bytes: misspelt keyword", lambda: SecretKey.from_bytes("B", dat=KEY)),
    ("from_bytes: unknown keyword", lambda: SecretKey.from_bytes("B", KEY, check=KEY)),
    ("from_bytes: keyword given twice", lambda: SecretKey.from_bytes("B", KEY, data=KEY)),
    ("from_bytes: set and key swapped", lambda: SecretKey.from_bytes(KEY, "B")),
    ("from_bytes: the key's hex as the set", lambda: SecretKey.from_bytes(KEY.hex(), KEY)),
    ("from_bytes: the key as hex", lambda: SecretKey.from_bytes("B", KEY.hex())),
    ("from_bytes: the key as a list", lambda: SecretKey.from_bytes("B", list(KEY))),
    ("from_bytes: the key as the flag", lambda: SecretKey.from_bytes("B", KEY, unsafe_skip_check=KEY)),
    ("from_bytes: the key of another set", lambda: SecretKey.from_bytes("A", KEY)),
    ("from_bytes: a changed key", lambda: SecretKey.from_bytes("B", KEY[:-1] + bytes([KEY[-1] ^ 1]))),
    # SecretKey.from_seed(set, seed)
    ("from_seed: the seed alone", lambda: SecretKey.from_seed(SEED)),
    ("from_seed: one argument too many", lambda: SecretKey.from_seed("B", SEED, SEED)),
    ("from_seed: misspelt keyword", lambda: SecretKey.from_seed("B", sed=SEED)),
    ("from_seed: set and seed swapped", lambda: SecretKey.from_seed(SEED, "B")),
    ("from_seed: the seed's hex as the set", lambda: SecretKey.from_seed(SEED.hex(), SEED)),
    ("from_seed: the seed as hex", lambda: SecretKey.from_seed("B", SEED.hex())),
    ("from_seed: a short seed", lambda: SecretKey.from_seed("B", SEED[:-1])),
    ("from_seed: the seed as an int", lambda: SecretKey.from_seed("B", int.from_bytes(SEED, "big"))),
    # SecretKey.sign(data, rnd=None)
    ("sign: one argument too many", lambda: SK.sign(b"m", RND, RND)),
    ("sign: misspelt keyword", lambda: SK.sign(b"m", rand=RND)),
    ("sign: keyword given twice", lambda: SK.sign(b"m", RND, rnd=RND)),
    ("sign: rnd as hex", lambda: SK.sign(b"m", rnd=RND.hex())),
    ("sign: a short rnd", lambda: SK.sign(b"m", RND[:-1])),
    ("sign: unbound, on the key bytes", lambda: SecretKey.sign(KEY, b"m")),
    ("sign: unbound, key bytes by keyword", lambda: SecretKey.sign(self=KEY, data=b"m")),
    # SecretKey.sign_many(datas, threads=None), Signer.finalize(rnd=None)
    ("sign_many: the key as threads", lambda: SK.sign_many([b"m"], KEY)),
    ("sign_many: misspelt keyword", lambda: SK.sign_many([b"m"], thread=KEY)),
    ("finalize: one argument too many", lambda: _signer().finalize(RND, RND)),
    ("finalize: misspelt keyword", lambda: _signer().finalize(rand=RND)),
    ("finalize: rnd as a list", lambda: _signer().finalize(list(RND))),
    ("finalize: unbound, on the key bytes", lambda: tamok_sign.Signer.finalize(KEY, RND)),
    # The tool's files: a secret key file's bytes, a passphrase.
    ("load_secret_key: one argument too many", lambda: tamok_sign.load_secret_key(KEY_FILE, PASS, PASS)),
    ("load_secret_key: misspelt keyword", lambda: tamok_sign.load_secret_key(KEY_FILE, passwd=PASS)),
    ("load_secret_key: the file as a list", lambda: tamok_sign.load_secret_key(list(KEY_FILE))),
    ("load_secret_key: the key for the file", lambda: tamok_sign.load_secret_key(KEY)),
    ("load_secret_key: a damaged file", lambda: tamok_sign.load_secret_key(KEY_FILE.replace(b"A", b"B", 2))),
    ("load_secret_key: the passphrase as an int", lambda: tamok_sign.load_secret_key(KEY_FILE, 7)),
    ("save: no path", lambda: SK.save()),
    ("save: one argument too many", lambda: SK.save("/nonexistent/k", PASS, PASS)),
    ("save: misspelt keyword", lambda: SK.save("/nonexistent/k", password=PASS)),
    ("save: the key bytes as the path", lambda: SK.save(KEY)),
    ("save: unbound, on the key bytes", lambda: SecretKey.save(KEY, "/nonexistent/k")),
    ("save: the passphrase as a list", lambda: SK.save("/nonexistent/k", list(PASS))),
    # SecretKey.from_pkcs8(data, password=None), sk.to_pkcs8(password=None, *, encoding='PEM')
    ("from_pkcs8: the seed alone", lambda: SecretKey.from_pkcs8(SEED)),
    ("from_pkcs8: cut short", lambda: SecretKey.from_pkcs8(PKCS8_DER[:-1])),
    ("from_pkcs8: data after it", lambda: SecretKey.from_pkcs8(PKCS8_DER + b"\0")),
    ("from_pkcs8: a password", lambda: SecretKey.from_pkcs8(PKCS8_DER, PASS)),
    ("from_pkcs8: the password as an int", lambda: SecretKey.from_pkcs8(PKCS8_DER, password=7)),
    ("from_pkcs8: the PEM cut", lambda: SecretKey.from_pkcs8(PKCS8_PEM[:-40])),
    ("from_pkcs8: the PEM's base64 changed", lambda: SecretKey.from_pkcs8(PKCS8_PEM.replace(b"\n", b"\n=", 1))),
    ("from_pkcs8: the PEM with text after it", lambda: SecretKey.from_pkcs8(PKCS8_PEM + PKCS8_PEM)),
    ("from_pkcs8: the PEM as str", lambda: SecretKey.from_pkcs8(PKCS8_PEM.decode())),
    ("from_pkcs8: the PEM as a list", lambda: SecretKey.from_pkcs8(list(PKCS8_PEM))),
    ("from_pkcs8: the seed as the PKCS#8 OCTET STRING", lambda: SecretKey.from_pkcs8(PKCS8_DER[:-66] + SEED[:2] + SEED)),
    ("from_pkcs8: one argument too many", lambda: SecretKey.from_pkcs8(PKCS8_DER, None, PKCS8_DER)),
    ("to_pkcs8: a password", lambda: SK.to_pkcs8(PASS)),
    ("to_pkcs8: the seed as encoding", lambda: SK.to_pkcs8(encoding=SEED)),
    ("to_pkcs8: encoding given as the password", lambda: SK.to_pkcs8("DER")),
    ("to_pkcs8: unbound, on the key bytes", lambda: SecretKey.to_pkcs8(KEY)),
    ("to_pkcs8: a key without its seed", lambda: SecretKey.from_bytes("B", KEY).to_pkcs8()),
    ("from_spki: the PKCS#8 PEM", lambda: PublicKey.from_spki(PKCS8_PEM)),
    ("from_spki: the PKCS#8 DER", lambda: PublicKey.from_spki(PKCS8_DER)),
    ("from_spki: the seed", lambda: PublicKey.from_spki(SEED)),
    # Secrets handed to entries meant for public keys and sets.
    ("public key from the secret key alone", lambda: PublicKey.from_bytes(KEY)),
    ("public key from the secret key", lambda: PublicKey.from_bytes("B", KEY)),
    ("the seed's hex as a set", lambda: tamok_sign.sizes(SEED.hex())),
    ("the key's hex as a set", lambda: SecretKey.generate(KEY.hex())),
    ("the key as a batch item", lambda: tamok_sign.verify_batch([KEY])),
    ("the key as a batch", lambda: tamok_sign.verify_batch(KEY)),
    ("the key as a batch's key", lambda: tamok_sign.verify_batch([(KEY, KEY, KEY)])),
]


@pytest.mark.parametrize("call", [c for _, c in WRONG_CALLS], ids=[w for w, _ in WRONG_CALLS])
def test_wrong_call_shows_no_secret(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises((TypeError, ValueError)) as info:
            call()
    assert_no_secret(_texts(info.value), "exception")
    assert_no_secret([str(w.message) for w in caught], "warning")


def test_count_and_keyword_refusals_in_python_words():
    cases = [
        (lambda: SecretKey.from_bytes(KEY), "from_bytes() takes 2 positional arguments but 1 was given"),
        (lambda: SecretKey.from_seed("B", SEED, SEED), "from_seed() takes 2 positional arguments but 3 were given"),
        (lambda: SK.sign(), "sign() takes from 2 to 3 positional arguments but 1 was given"),
        (lambda: SK.sign(b"m", rand=RND), "sign() got an unexpected keyword argument 'rand'"),
        (lambda: SK.sign(b"m", RND, rnd=RND), "sign() got multiple values for argument 'rnd'"),
        (lambda: SK.sign(rnd=RND), "sign() missing required argument 'data'"),
        (lambda: SecretKey.from_bytes("B", KEY, False), "from_bytes() takes 2 positional arguments but 3 were given"),
        (lambda: SK.to_bytes(KEY), "to_bytes() takes 1 positional argument but 2 were given"),
        (lambda: SK.sign(b"m", **{KEY.hex(): 1}), "sign() got an unexpected keyword argument$"),
    ]
    for call, message in cases:
        with pytest.raises(TypeError, match="^" + message.replace("(", r"\(").replace(")", r"\)")):
            call()


def _entries():
    """Every callable of the module and of its classes, with an instance to
    call the methods on (properties through their getter)."""
    sig = SK.sign(b"m")
    instances = {
        "PublicKey": PK, "SecretKey": SK, "Signer": SK.signer(), "Verifier": PK.verifier(sig),
    }
    for name in tamok_sign.__all__:
        obj = getattr(tamok_sign, name)
        # The file loaders open a str as a path (and OSError names it, as
        # Python's does): the table above calls them with file bytes.
        if inspect.isbuiltin(obj) or (inspect.isfunction(obj) and not name.startswith("load_")):
            yield name, obj
        if name in instances:
            for member, raw in vars(obj).items():
                # save() writes files: the table above calls it wrongly, with care.
                if member in ("__doc__", "__module__", "__new__", "__init__", "save") or not member.isidentifier():
                    continue
                if isinstance(raw, property):
                    yield f"{name}.{member}.fget", raw.fget
                elif isinstance(raw, staticmethod):
                    yield f"{name}.{member}", getattr(obj, member)
                elif callable(raw):
                    yield f"{name}.{member}", getattr(obj, member)  # unbound: self among the arguments
                    yield f"{name}().{member}", getattr(instances[name], member)


ENTRIES = list(_entries())


def test_the_sweep_covers_the_interface():
    names = {n for n, _ in ENTRIES}
    for expected in ("SecretKey.from_bytes", "SecretKey().sign", "Signer().finalize", "verify_batch",
                     "PublicKey().verify_many", "SecretKey().sign_many", "PublicKey.set.fget", "SecretKey().__repr__"):
        assert expected in names
    assert len(ENTRIES) > 40


@pytest.mark.parametrize("fn", [f for _, f in ENTRIES], ids=[n for n, _ in ENTRIES])
def test_every_entry_refuses_without_showing_secrets(fn):
    # Secrets in every position, too many of them, under a wrong keyword:
    # whatever the entry raises shows none of them.
    calls = [(SECRETS[name],) * n for name in SECRETS for n in range(6)]
    calls += [(KEY.hex(),) * n for n in range(1, 4)]
    for args in calls:
        for kwargs in ({}, {"bogus": KEY}, {"data": SEED}):
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                try:
                    result = fn(*args, **kwargs)
                except (TypeError, ValueError, tamok_sign.InvalidSignature) as e:
                    assert_no_secret(_texts(e), fn)
                else:
                    # An entry that accepted the arguments (a getter of the
                    # instance, a comparison) returns nothing of them.
                    if not isinstance(result, (bytes, list)):
                        assert_no_secret([repr(result)], fn)
            assert_no_secret([str(w.message) for w in caught], fn)


def test_reprs_show_no_secret():
    signer = SK.signer()
    texts = [repr(SK), str(SK), repr(signer), repr(PK), repr(PK.verifier(SK.sign(b"m"))), repr(SecretKey)]
    assert repr(SK) == "<tamok_sign.SecretKey set=B>"
    assert_no_secret(texts, "repr")


@pytest.mark.parametrize("text", [
    repr(KEY[1000:1009]),                                 # a bytes repr, as pybind11 printed the arguments
    "b'" + KEY[2000:2008].hex() + "'",
    "seed " + SEED[10:18].hex().upper(),
    "rnd: " + RND[50:58].decode("latin-1"),
    "line 4: " + KEY_FILE.splitlines()[3][:20].decode(),
    "passphrase " + PASS[5:13].decode(),
    base64.b64encode(KEY[3000:3012]).decode(),
    "from_bytes(): incompatible function arguments",
])
def test_the_check_catches_every_form(text):
    with pytest.raises(AssertionError):
        assert_no_secret([text], "check")
    try:
        raise ValueError("outer") from KeyError(text)
    except ValueError as e:
        with pytest.raises(AssertionError):
            assert_no_secret(_texts(e), "check")
