# SPDX-License-Identifier: Apache-2.0 OR MIT
# Misuses of tamok_sign that `mypy --strict` must refuse through the stub:
# every line marked "# refused" gives an error, and no other line does
# (test_typing.py checks both). The unmarked lines are uses that must pass.
import array

import tamok_sign

sk = tamok_sign.SecretKey.generate("B")
pk = sk.public_key()
sig: bytes = sk.sign(b"m")
pk.verify(sig, memoryview(b"m"))
sk.sign(array.array("B", b"m"), rnd=bytearray(64))
flags: list[bool] = tamok_sign.verify_batch([(pk, sig, b"m")], threads=4)
sigs: list[bytes] = sk.sign_many([b"a", bytearray(b"b")])
flags = pk.verify_many(sigs, [b"a", b"b"], threads=None)
loaded = tamok_sign.SecretKey.from_bytes("B", sk.to_bytes(), unsafe_skip_check=False)
pem: bytes = sk.to_pkcs8()
loaded = tamok_sign.SecretKey.from_pkcs8(sk.to_pkcs8(encoding="DER"), password=None)
pk = tamok_sign.PublicKey.from_spki(pk.to_spki(encoding="PEM"))

sk.sign("text")  # refused
pk.verify(b"s", 3)  # refused
pk.verify(sig)  # refused
sk.sign(b"m", rnd=64)  # refused
sk.sign(b"m", random=bytes(64))  # refused
tamok_sign.SecretKey.from_bytes(b"B", b"key")  # refused
tamok_sign.SecretKey.from_bytes("B", b"key", True)  # refused
tamok_sign.SecretKey.from_bytes("B", b"key", unsafe_skip_check=1)  # refused
tamok_sign.SecretKey("B")  # refused
tamok_sign.PublicKey.from_bytes("B", "hex digits")  # refused
text: str = sk.sign(b"m")  # refused
tamok_sign.verify_batch([(sk, sig, b"m")])  # refused
pk.verify_many([sig], b"m")  # refused
sk.sign_many([b"a"], threads="4")  # refused
sk.signer().update("chunk")  # refused
pk.key_id = "0123456789ABCDEF"  # refused
tamok_sign.sizes(2)  # refused
sk.to_pkcs8(b"password")  # refused
tamok_sign.SecretKey.from_pkcs8(pem, password="password")  # refused
pk.to_spki(encoding="pem")  # refused
pk.to_spki("DER")  # refused
tamok_sign.PublicKey.from_spki("-----BEGIN PUBLIC KEY-----")  # refused
