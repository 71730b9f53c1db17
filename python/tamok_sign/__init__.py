# SPDX-License-Identifier: Apache-2.0 OR MIT
"""TAMOK-SIGN lattice-based signatures, with all three parameter sets built in.

    import tamok_sign
    sk = tamok_sign.SecretKey.generate("B")
    sig = sk.sign(b"message")
    sk.public_key().verify(sig, b"message")   # raises InvalidSignature if not

The library is linked into the compiled module: nothing is loaded at import
time but the module itself, and __version__ is the library's version.
"""
try:
    from ._native import (
        SETS,
        InvalidSignature,
        PublicKey,
        SecretKey,
        Signer,
        Verifier,
        __version__,
        sizes,
        verify_batch,
    )
except ModuleNotFoundError as e:  # pragma: no cover - the message is the point
    if e.name != __name__ + "._native":
        raise
    raise ModuleNotFoundError(
        "tamok_sign._native is not built beside this tamok_sign: this is the source folder (python/), "
        "which shadows the installed package when Python runs from inside python/. Run from elsewhere, "
        "or put the build's python folder first (PYTHONPATH=build/release/python)", name=e.name) from None

import inspect as _inspect  # noqa: E402


def _as_function(native, qualname):
    """The compiled function native as a Python function of the same name,
    signature and docstring. help() then shows it as a function: pybind11's
    functions carry a capsule as their __self__, which help() reports as
    "method of builtins.PyCapsule instance". The compiled one still matches
    the arguments (and refuses a wrong call without showing a value)."""
    def entry(*args, **kwargs):
        return native(*args, **kwargs)
    entry.__name__ = native.__name__
    entry.__qualname__ = qualname
    entry.__module__ = __name__
    entry.__doc__ = native.__doc__
    entry.__signature__ = _inspect.signature(native)
    return entry


sizes = _as_function(sizes, "sizes")
verify_batch = _as_function(verify_batch, "verify_batch")
for _cls, _names in ((PublicKey, ("from_bytes", "from_spki")),
                     (SecretKey, ("generate", "from_seed", "from_bytes", "from_pkcs8"))):
    for _name in _names:
        setattr(_cls, _name, staticmethod(_as_function(getattr(_cls, _name), f"{_cls.__name__}.{_name}")))
del _cls, _names, _name

from ._files import LoadedSignature, load_public_key, load_secret_key, load_signature  # noqa: E402
from ._files import save_public_key as _save_public_key, save_secret_key as _save_secret_key  # noqa: E402

__all__ = [
    "SETS",
    "InvalidSignature",
    "LoadedSignature",
    "PublicKey",
    "SecretKey",
    "Signer",
    "Verifier",
    "__version__",
    "load_public_key",
    "load_secret_key",
    "load_signature",
    "sizes",
    "verify_batch",
]


def _save_public(self: PublicKey, path: "os.PathLike[str] | str") -> None:
    """Writes the key as a new tamok-sign public key file (armor with its
    Key-ID line, as `tamok-sign keygen` writes it); an existing file is never
    replaced (FileExistsError)."""
    _save_public_key(self, path)


def _save_secret(self: SecretKey, path: "os.PathLike[str] | str", passphrase: "str | bytes | None" = None) -> None:
    """Writes the key as a new tamok-sign secret key file, readable by its
    owner only: its seed, under `passphrase` (Argon2id with 3 passes and 256
    MiB, XChaCha20-Poly1305, through libsodium) or not; a key made from its
    expanded bytes is written expanded, as older versions of the tool wrote
    keys, and refuses a passphrase. An existing file is never replaced
    (FileExistsError)."""
    _save_secret_key(self, path, passphrase)


for _cls, _fn in ((PublicKey, _save_public), (SecretKey, _save_secret)):
    _fn.__name__ = "save"
    _fn.__qualname__ = _cls.__name__ + ".save"
    setattr(_cls, "save", _fn)
del _cls, _fn

