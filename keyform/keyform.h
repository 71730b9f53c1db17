// SPDX-License-Identifier: Apache-2.0 OR MIT
// The standard key files, written and read without OpenSSL, so that the
// tool and the Python module make and take the bytes the OpenSSL provider
// does (docs/openssl.md has the ASN.1 module):
//
//   SubjectPublicKeyInfo ::= SEQUENCE { SEQUENCE { OID },        -- no parameters
//                                       BIT STRING (public key, no unused bits) }
//   PrivateKeyInfo ::= SEQUENCE { INTEGER 0, SEQUENCE { OID },
//                                 OCTET STRING { OCTET STRING (SIZE (64)) seed } }
//
// in DER or in PEM ("-----BEGIN PUBLIC KEY-----", "PRIVATE KEY"). The OIDs
// are provider/oids.h's (or the build's overrides of them).
//
// The reader is strict: definite minimal lengths, this scheme's OID exactly
// with no parameters, the set's exact key length, nothing after the outer
// SEQUENCE. PrivateKeyInfo version 1 (OneAsymmetricKey) is read too, its
// attributes skipped and its [1] public key handed back, for the caller to
// check against the seed's. An EncryptedPrivateKeyInfo ("ENCRYPTED PRIVATE
// KEY") is recognised, and refused: its PBES2 ciphers (AES-CBC, PBKDF2)
// are not among the primitives these programs carry.
//
// Every error message names the fault, never a byte of the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tamok::keyform {

inline constexpr std::size_t kSeedBytes = 64;

// The dotted OID of a set ('A', 'B' or 'C').
std::string_view oid_of(char set);

// What a PEM block holds, by its label.
enum class Label { public_key, private_key, encrypted_private_key };
std::string_view label_text(Label label);  // "PUBLIC KEY", ...

// Bytes of the DER of a set's SubjectPublicKeyInfo and PrivateKeyInfo.
std::size_t spki_der_length(char set);
std::size_t pkcs8_der_length(char set);
// Appends the DER (pk: the set's public key bytes; seed: 64 bytes). Reserve
// the length first in out, and no reallocation leaves a copy of the seed.
void spki_der_append(char set, std::span<const uint8_t> pk, std::string& out);
void pkcs8_der_append(char set, std::span<const uint8_t> seed, std::string& out);

// PEM: the label's BEGIN line, the base64 in lines of 64, the END line,
// each line ending in a newline.
std::size_t pem_length(std::size_t der_bytes, Label label);
void pem_append(Label label, std::span<const uint8_t> der, std::string& out);

// Whether text starts (after blank lines) with a PEM BEGIN line of one of
// the three labels; the label in *label.
bool is_pem(std::string_view text, Label* label = nullptr);

// The DER of a PEM block, decoded into out: one block of the label, lines
// of 64 base64 characters but the last (1 to 64), the canonical base64,
// CRLF line ends, blanks at line ends and blank lines around the block
// allowed, nothing else after it. Returns the length, or an empty error.
struct PemResult {
    std::size_t length = 0;
    Label label = Label::public_key;
    std::string error;  // empty on success
};
PemResult pem_read(std::string_view text, std::span<uint8_t> out);

// A key read from DER. key: the public key (SPKI) or the seed (PKCS#8),
// pointing into the input; public_key: a version 1 PrivateKeyInfo's own
// public key, empty if it has none.
struct Parsed {
    char set = 0;
    std::span<const uint8_t> key;
    std::span<const uint8_t> public_key;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};
Parsed spki_read(std::span<const uint8_t> der);
Parsed pkcs8_read(std::span<const uint8_t> der);

}  // namespace tamok::keyform
