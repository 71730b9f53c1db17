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

__all__ = [
    "SETS",
    "InvalidSignature",
    "PublicKey",
    "SecretKey",
    "Signer",
    "Verifier",
    "__version__",
    "sizes",
    "verify_batch",
]


def _public_key_from_bytes(set: str, data: bytes) -> PublicKey:
    """What a pickled PublicKey is loaded by (PublicKey.__reduce__ names it)."""
    return PublicKey.from_bytes(set, data)
