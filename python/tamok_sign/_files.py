# SPDX-License-Identifier: Apache-2.0 OR MIT
"""The tamok-sign tool's key and signature files (its man page, FILES).

Every file holds one object in text armor:

    -----BEGIN TAMOK-SIGN B PUBLIC KEY-----
    Key-ID: 5F34530FE2868071
    Comment: optional free text, one line

    <base64, 64 characters per line, the last 1 to 64>
    -----END TAMOK-SIGN B PUBLIC KEY-----

Public keys and signatures are the library's bytes. A secret key file holds
version 1, a protection byte (0 none, 1 passphrase), the 8-byte key id and
then the 64-byte seed (74 bytes), or the Argon2id passes and memory in KiB
(4 bytes each, big-endian), a 16-byte salt, a 24-byte XChaCha20-Poly1305
nonce and the encrypted seed with its tag (138 bytes), the associated data
being the set letter and the first 10 bytes. Files of older versions hold
the expanded secret key itself. Reading follows the tool: strict where the
bytes carry meaning, forgiving of CRLF, trailing blanks and blank lines
around the armor. A signature file may carry more after its END line (later
versions of the tool add sections there): that is left unread.

Passphrases go through libsodium (Argon2id, XChaCha20-Poly1305), loaded
with ctypes when a protected file is read or written.
"""
from __future__ import annotations

import base64
import binascii
import os
import re
import struct
from typing import NamedTuple, Optional, Union

from ._native import PublicKey, SecretKey, sizes

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]

_BEGIN = re.compile(r"-----BEGIN TAMOK-SIGN ([ABC]) (PUBLIC KEY|SECRET KEY|SIGNATURE)-----")
_LINE_CHARS = 64
_MAX_COMMENT = 1024
_VERSION, _PLAIN, _PASSPHRASE = 1, 0, 1
_SEED_BYTES, _PLAIN_BYTES, _ENCRYPTED_BYTES = 64, 74, 138
_SALT, _NONCE, _BOX = 18, 34, 58
_TAG_BYTES = 16
# keygen's Argon2id cost (libsodium's moderate limits) and what a reader accepts.
_PASSES, _MEMORY_KIB = 3, 256 * 1024
_MAX_PASSES, _MAX_MEMORY_KIB, _MIN_MEMORY_KIB = 64, 4 << 20, 8


class LoadedSignature(NamedTuple):
    """A signature file: the signature bytes, its set, and the key id and
    comment of its header lines (None where the file has none)."""
    signature: bytes
    set: str
    key_id: Optional[str]
    comment: Optional[str]


class _Armor(NamedTuple):
    set: str
    kind: str
    key_id: Optional[str]
    comment: Optional[str]
    body: bytearray


def _text(source: Source, what: str) -> str:
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
    elif isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as f:
            data = f.read(1 << 20)
    else:
        raise TypeError(f"expected a path or the bytes of a {what} file, not {type(source).__name__}")
    # Checked before decoding: a decoding error would hold the bytes (a secret key's, maybe).
    if not data.isascii():
        raise ValueError(f"not a TAMOK-SIGN {what} file: not ASCII text")
    return data.decode("ascii")


def _armor(source: Source, kind: str) -> _Armor:
    what = kind.lower()
    lines = [line.rstrip(" \t\r") for line in _text(source, what).split("\n")]
    no = 0
    while no < len(lines) and not lines[no]:
        no += 1
    if no == len(lines):
        raise ValueError(f"not a TAMOK-SIGN {what} file: no BEGIN line")
    m = _BEGIN.fullmatch(lines[no])
    if m is None:
        # The line itself is not shown: the file may be some other secret.
        raise ValueError(f"not a TAMOK-SIGN {what} file (line {no + 1} is not a BEGIN TAMOK-SIGN line)")
    set_name, found = m[1], m[2]
    if found != kind:
        raise ValueError(f"a {found.lower()} file, not a {what} file")
    no += 1
    key_id = comment = None
    fields = False
    while no < len(lines) and ":" in lines[no] and not lines[no].startswith("-"):
        name, _, value = lines[no].partition(":")
        value = value.lstrip(" \t")
        if name == "Key-ID" and key_id is None:
            if not re.fullmatch(r"[0-9A-Fa-f]{16}", value):
                raise ValueError(f"line {no + 1}: the Key-ID is not 16 hexadecimal digits")
            key_id = value.upper()
        elif name == "Comment" and comment is None:
            if len(value) > _MAX_COMMENT or any(ord(c) < 0x20 and c != "\t" or ord(c) == 0x7F for c in value):
                raise ValueError(f"line {no + 1}: not a comment of at most {_MAX_COMMENT} printable characters")
            comment = value
        elif kind != "SIGNATURE":
            raise ValueError(f"line {no + 1}: unknown or repeated header line (Key-ID and Comment are known)")
        fields = True
        no += 1
    if no < len(lines) and not lines[no]:
        no += 1
    elif fields:
        raise ValueError(f"line {no + 1}: a blank line must end the header lines")
    footer = f"-----END TAMOK-SIGN {set_name} {kind}-----"
    body = []
    while no < len(lines) and not lines[no].startswith("-"):
        line = lines[no]
        if not any(lines[no:]):  # only blank lines left
            break
        if not line or len(line) > _LINE_CHARS or (body and len(body[-1]) < _LINE_CHARS):
            raise ValueError(f"line {no + 1}: not a line of the base64 text (64 characters, the last 1 to 64)")
        body.append(line)
        no += 1
    if not any(lines[no:]):
        raise ValueError("truncated: no END line")
    if lines[no] != footer:
        raise ValueError(f"line {no + 1}: not the END line of the BEGIN line")
    if kind != "SIGNATURE" and any(lines[no + 1:]):
        raise ValueError("data after the END line")
    text = "".join(body)
    try:
        decoded = bytearray(base64.b64decode(text, validate=True))
    except binascii.Error:
        raise ValueError("the base64 text is damaged") from None
    if not text or base64.b64encode(decoded).decode() != text:
        raise ValueError("the base64 text is not canonical")
    return _Armor(set_name, kind, key_id, comment, decoded)


def _check_id(found: Optional[str], key_id: str, what: str) -> None:
    if found is not None and found != key_id:
        raise ValueError(f"the Key-ID line ({found}) is not the id of the {what} in the file ({key_id})")


def load_public_key(source: Source) -> PublicKey:
    """The public key of a tamok-sign public key file (a path, or the file's bytes)."""
    a = _armor(source, "PUBLIC KEY")
    pk = PublicKey.from_bytes(a.set, a.body)
    _check_id(a.key_id, pk.key_id, "key")
    return pk


def load_signature(source: Source) -> LoadedSignature:
    """The signature of a tamok-sign signature file (a path, or the file's bytes)."""
    a = _armor(source, "SIGNATURE")
    if len(a.body) != sizes(a.set)[2]:
        raise ValueError(f"a signature of set {a.set} must be {sizes(a.set)[2]} bytes, got {len(a.body)}")
    return LoadedSignature(bytes(a.body), a.set, a.key_id, a.comment)


class _Sodium:
    """The few libsodium calls a passphrase needs."""
    _lib = None

    @classmethod
    def lib(cls):
        if cls._lib is None:
            import ctypes.util  # here, not at import: only a passphrase needs it
            name = ctypes.util.find_library("sodium")
            if name is None:
                raise RuntimeError("a passphrase-protected key file needs libsodium (Debian: libsodium23)")
            lib = ctypes.CDLL(name)
            if lib.sodium_init() < 0:
                raise RuntimeError("libsodium failed to initialise")
            u64, p = ctypes.c_ulonglong, ctypes.c_char_p
            lib.crypto_pwhash.argtypes = [p, u64, p, u64, p, u64, ctypes.c_size_t, ctypes.c_int]
            lib.crypto_aead_xchacha20poly1305_ietf_encrypt.argtypes = [p, ctypes.POINTER(u64), p, u64, p, u64,
                                                                       p, p, p]
            lib.crypto_aead_xchacha20poly1305_ietf_decrypt.argtypes = [p, ctypes.POINTER(u64), p, p, u64, p, u64,
                                                                       p, p]
            lib.sodium_memzero.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
            cls._lib = lib
        return cls._lib

    @classmethod
    def key(cls, passphrase: bytes, salt: bytes, passes: int, memory_kib: int):
        import ctypes
        key = ctypes.create_string_buffer(32)
        if cls.lib().crypto_pwhash(key, 32, passphrase, len(passphrase), salt, passes, memory_kib * 1024, 2) != 0:
            raise MemoryError(f"Argon2id needs {memory_kib // 1024} MiB of memory")
        return key

    @classmethod
    def wipe(cls, buf) -> None:
        import ctypes
        cls.lib().sodium_memzero(buf, ctypes.sizeof(buf))


def _passphrase(passphrase: Union[str, bytes, None]) -> bytes:
    if isinstance(passphrase, str):
        passphrase = passphrase.encode()
    if not isinstance(passphrase, bytes):
        raise TypeError(f"passphrase: expected str or bytes, not {type(passphrase).__name__}")
    if not passphrase:
        raise ValueError("the passphrase is empty")
    return passphrase


def load_secret_key(source: Source, passphrase: Union[str, bytes, None] = None) -> SecretKey:
    """The secret key of a tamok-sign secret key file (a path, or the file's
    bytes): a seed file, under a passphrase or not, or the expanded key of
    older versions (checked as SecretKey.from_bytes checks it)."""
    if passphrase is not None:
        _passphrase(passphrase)  # its type is refused even for a file that needs none
    a = _armor(source, "SECRET KEY")
    body = a.body
    try:
        if len(body) == sizes(a.set)[1]:  # the expanded key, as older versions wrote it
            sk = SecretKey.from_bytes(a.set, body)
            _check_id(a.key_id, sk.public_key().key_id, "key")
            return sk
        if len(body) < 10:
            raise ValueError(f"{len(body)} bytes, not a set {a.set} secret key")
        if body[0] != _VERSION:
            raise ValueError(f"a secret key file of version {body[0]}, which this version does not read")
        stored_id = body[2:10].hex().upper()
        if body[1] == _PLAIN:
            if len(body) != _PLAIN_BYTES:
                raise ValueError("damaged key file (wrong length)")
            sk = SecretKey.from_seed(a.set, memoryview(body)[10:])
        elif body[1] == _PASSPHRASE:
            if passphrase is None:
                raise ValueError("the key file is protected by a passphrase: give passphrase=")
            if len(body) != _ENCRYPTED_BYTES:
                raise ValueError("wrong passphrase or damaged key file")
            passes, memory_kib = struct.unpack(">II", body[10:18])
            if not (1 <= passes <= _MAX_PASSES and _MIN_MEMORY_KIB <= memory_kib <= _MAX_MEMORY_KIB):
                raise ValueError(f"damaged key file (Argon2id limits of {passes} passes and {memory_kib} KiB "
                                 "are out of bounds)")
            import ctypes
            lib = _Sodium.lib()
            key = _Sodium.key(_passphrase(passphrase), bytes(body[_SALT:_NONCE]), passes, memory_kib)
            seed = ctypes.create_string_buffer(_SEED_BYTES)
            try:
                ad = a.set.encode() + bytes(body[:10])
                box = bytes(body[_BOX:])
                if lib.crypto_aead_xchacha20poly1305_ietf_decrypt(seed, None, None, box, len(box), ad, len(ad),
                                                                 bytes(body[_NONCE:_BOX]), key) != 0:
                    raise ValueError("wrong passphrase or damaged key file")
                sk = SecretKey.from_seed(a.set, memoryview(seed)[:_SEED_BYTES])
            finally:
                _Sodium.wipe(key)
                _Sodium.wipe(seed)
        else:
            raise ValueError(f"a secret key protected in a way ({body[1]}) this version does not know")
        key_id = sk.public_key().key_id
        if key_id != stored_id:
            raise ValueError("damaged key file (its seed does not give its key id)" if body[1] == _PLAIN
                             else "wrong passphrase or damaged key file")
        _check_id(a.key_id, key_id, "key")
        return sk
    finally:
        body[:] = bytes(len(body))


def _armored(set_name: str, kind: str, key_id: str, body: bytes) -> bytes:
    b64 = base64.b64encode(body).decode()
    lines = [f"-----BEGIN TAMOK-SIGN {set_name} {kind}-----", f"Key-ID: {key_id}", ""]
    lines += [b64[i:i + _LINE_CHARS] for i in range(0, len(b64), _LINE_CHARS)]
    lines.append(f"-----END TAMOK-SIGN {set_name} {kind}-----")
    return ("\n".join(lines) + "\n").encode()


def _check_save(obj: object, cls: type, path: object) -> None:
    # Refused before anything is written; the refusals name types only.
    if not isinstance(obj, cls):
        raise TypeError(f"save() is a method of tamok_sign.{cls.__name__}, called on an object of type "
                        f"{type(obj).__name__}")
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"path: expected a str or os.PathLike, not {type(path).__name__}")


def _write_new(path: Union[str, "os.PathLike[str]"], data: bytes, mode: int) -> None:
    # A new file only (an existing one is never replaced), with its final mode from the start.
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0), mode)
    try:
        with os.fdopen(fd, "wb") as f:
            fd = -1
            f.write(data)
    finally:
        if fd >= 0:
            os.close(fd)


def public_key_file(pk: PublicKey) -> bytes:
    """The bytes of pk's public key file, as `tamok-sign keygen` writes it."""
    return _armored(pk.set, "PUBLIC KEY", pk.key_id, pk.to_bytes())


def secret_key_file(sk: SecretKey, passphrase: Union[str, bytes, None] = None) -> bytes:
    """The bytes of sk's secret key file, as `tamok-sign keygen` writes it:
    its seed, under passphrase (Argon2id with 3 passes and 256 MiB,
    XChaCha20-Poly1305) or not. A key made from its expanded bytes has no
    seed: it is written as the expanded key (the older format), and never
    under a passphrase."""
    key_id = sk.public_key().key_id
    seed = sk._seed()
    if seed is None:
        if passphrase is not None:
            raise ValueError("a key loaded from its expanded bytes has no seed, so no passphrase-protected file")
        return _armored(sk.set, "SECRET KEY", key_id, sk.to_bytes())
    head = bytes([_VERSION, _PLAIN if passphrase is None else _PASSPHRASE]) + bytes.fromhex(key_id)
    if passphrase is None:
        return _armored(sk.set, "SECRET KEY", key_id, head + seed)
    import ctypes
    lib = _Sodium.lib()
    salt, nonce = os.urandom(_NONCE - _SALT), os.urandom(_BOX - _NONCE)
    head += struct.pack(">II", _PASSES, _MEMORY_KIB)
    key = _Sodium.key(_passphrase(passphrase), salt, _PASSES, _MEMORY_KIB)
    box = ctypes.create_string_buffer(_SEED_BYTES + _TAG_BYTES)
    try:
        ad = sk.set.encode() + head[:10]
        lib.crypto_aead_xchacha20poly1305_ietf_encrypt(box, None, seed, len(seed), ad, len(ad), None, nonce, key)
        return _armored(sk.set, "SECRET KEY", key_id, head + salt + nonce + box.raw)
    finally:
        _Sodium.wipe(key)


def save_public_key(pk: PublicKey, path: Union[str, "os.PathLike[str]"]) -> None:
    _check_save(pk, PublicKey, path)
    _write_new(path, public_key_file(pk), 0o666)


def save_secret_key(sk: SecretKey, path: Union[str, "os.PathLike[str]"],
                    passphrase: Union[str, bytes, None] = None) -> None:
    _check_save(sk, SecretKey, path)
    if passphrase is not None:
        _passphrase(passphrase)
    _write_new(path, secret_key_file(sk, passphrase), 0o600)
