// SPDX-License-Identifier: Apache-2.0 OR MIT
// The standard key files' codec of the tool and the Python module
// (keyform/), fed arbitrary DER and PEM.
//
// Input: mode | data.
// mode % 3 == 0: data as a SubjectPublicKeyInfo: a key read writes back to
//   exactly data (one DER per key); anything refused says why.
// mode % 3 == 1: data as a PrivateKeyInfo: a key read has a 64-byte seed
//   and, with a public key, one of its set's length; one read from a
//   structure of the written length writes back to data, up to the version.
// mode % 3 == 2: data as PEM, decoded into a buffer of (mode / 3) * 64 bytes
//   (0: 16 KiB): what it decodes to fits, and writes back to a PEM block
//   that decodes to the same bytes, whose DER goes through both readers.
#include <algorithm>
#include <string>
#include <vector>

#include "keyform/keyform.h"
#include "tests/fuzz/sets.h"

using tamok::fuzz::fail;
using namespace tamok::keyform;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void check_spki(std::span<const uint8_t> der) {
    const Parsed p = spki_read(der);
    if (!p.ok()) {
        if (p.error.empty()) fail("spki_read refused without a reason");
        return;
    }
    std::string again;
    spki_der_append(p.set, p.key, again);
    if (as_bytes(again) != Bytes(der.begin(), der.end())) fail("an accepted SubjectPublicKeyInfo is not the writer's");
    if (again.size() != spki_der_length(p.set)) fail("spki_der_length is not the written length");
}

void check_pkcs8(std::span<const uint8_t> der) {
    const Parsed p = pkcs8_read(der);
    if (!p.ok()) {
        if (p.error.empty()) fail("pkcs8_read refused without a reason");
        return;
    }
    if (p.key.size() != kSeedBytes) fail("a PrivateKeyInfo read without a 64-byte seed");
    std::string again;
    pkcs8_der_append(p.set, p.key, again);
    if (again.size() != pkcs8_der_length(p.set)) fail("pkcs8_der_length is not the written length");
    if (again.size() == der.size()) {
        Bytes d(der.begin(), der.end()), w = as_bytes(again);
        d[4] = w[4];  // the version: 0 written, 0 or 1 read
        if (d != w) fail("an accepted PrivateKeyInfo differs from the writer's beyond its version");
    }
    if (!p.public_key.empty()) {
        // Its length is the set's: the same as a SubjectPublicKeyInfo of that set carries.
        std::string spki;
        spki_der_append(p.set, p.public_key, spki);
        if (!spki_read(as_bytes(spki)).ok()) fail("a PrivateKeyInfo's public key has a length its set has not");
    }
}

void check_pem(const std::string& text, std::size_t cap) {
    Bytes out(cap);
    const PemResult r = pem_read(text, out);
    if (!r.error.empty()) return;
    if (r.length > cap) fail("pem_read decoded more than its buffer holds");
    Label label{};
    if (!is_pem(text, &label) || label != r.label) fail("pem_read read a block that is_pem does not see");
    const std::span<const uint8_t> der(out.data(), r.length);
    std::string again;
    pem_append(r.label, der, again);
    if (again.size() != pem_length(der.size(), r.label)) fail("pem_length is not the written length");
    Bytes back(cap);
    const PemResult r2 = pem_read(again, back);
    if (!r2.error.empty() || r2.length != r.length || !std::equal(der.begin(), der.end(), back.begin())) {
        fail("the written PEM does not read back");
    }
    check_spki(der);
    check_pkcs8(der);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    // An exact-size heap copy: reads past the end are seen by ASan.
    const Bytes rest(data + 1, data + size);
    switch (mode % 3) {
        case 0: check_spki(rest); break;
        case 1: check_pkcs8(rest); break;
        default: {
            const std::size_t cap = mode / 3 == 0 ? std::size_t{16 * 1024} : std::size_t{mode} / 3 * 64;
            check_pem(std::string(rest.begin(), rest.end()), cap);
        }
    }
    return 0;
}
