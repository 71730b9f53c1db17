# SPDX-License-Identifier: Apache-2.0 OR MIT
"""TAMOK-SIGN lattice-based signatures, with all three parameter sets built in.

    import tamok_sign
    sk = tamok_sign.SecretKey.generate("B")
    sig = sk.sign(b"message")
    sk.public_key().verify(sig, b"message")   # raises InvalidSignature if not

The library is linked into the compiled module: nothing is loaded at import
time but the module itself, and __version__ is the library's version.
"""
from ._native import (
    SETS,
    InvalidSignature,
    PublicKey,
    SecretKey,
    Signer,
    Verifier,
    __version__,
    sizes,
)

__all__ = [
    "SETS",
    "InvalidSignature",
    "PublicKey",
    "SecretKey",
    "Signer",
    "Verifier",
    "__version__",
    "sizes",
]
