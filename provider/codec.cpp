// SPDX-License-Identifier: Apache-2.0 OR MIT
// The keys' DER (docs/openssl.md has the ASN.1 module):
//
//   SubjectPublicKeyInfo ::= SEQUENCE { AlgorithmIdentifier { OID },  -- no parameters
//                                       BIT STRING (the library's public key bytes) }
//   PrivateKeyInfo ::= SEQUENCE { INTEGER 0, AlgorithmIdentifier { OID },
//                                 OCTET STRING (DER of OCTET STRING (SIZE (64)): the seed) }
//
// Read strictly (definite, minimal lengths; nothing after the outer
// SEQUENCE), also the OneAsymmetricKey form (version 1, [1] public key),
// whose public key must be the seed's. The reader first looks only as far
// as the OID: anything that is not this algorithm's is left to the next
// decoder without an error; from there on every fault is an error.
#include <openssl/crypto.h>

#include <cstring>

#include "provider/prov.h"

namespace tamok::prov {
namespace {

constexpr uint8_t kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kOid = 0x06, kSequence = 0x30;
constexpr uint8_t kAttributes = 0xa0;  // [0] IMPLICIT SET OF Attribute
constexpr uint8_t kPublicKey = 0x81;   // [1] IMPLICIT BIT STRING

void put_header(std::vector<uint8_t>& out, uint8_t tag, std::size_t len) {
    out.push_back(tag);
    if (len < 0x80) {
        out.push_back(static_cast<uint8_t>(len));
    } else if (len < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(len));
    } else {  // every length here is below 2^16
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(len >> 8));
        out.push_back(static_cast<uint8_t>(len));
    }
}

std::size_t header_bytes(std::size_t len) { return len < 0x80 ? 2 : len < 0x100 ? 3 : 4; }

// A cursor over DER.
struct Reader {
    const uint8_t* p;
    std::size_t n;
    bool truncated = false;  // the element last entered with enter_outer claimed more than there is

    bool empty() const { return n == 0; }

    // The next element's tag and contents, if it is complete and its length minimal.
    bool take(uint8_t tag, Reader& contents) {
        std::size_t len = 0, hdr = 0;
        if (!header(tag, len, hdr) || len > n - hdr) return false;
        contents = Reader{p + hdr, len};
        p += hdr + len;
        n -= hdr + len;
        return true;
    }
    // As take, but a length beyond the end gives what there is and sets
    // truncated, so that the start of a cut file is still recognised.
    bool enter_outer(uint8_t tag, Reader& contents) {
        std::size_t len = 0, hdr = 0;
        if (!header(tag, len, hdr)) return false;
        truncated = len > n - hdr;
        const std::size_t have = truncated ? n - hdr : len;
        contents = Reader{p + hdr, have};
        p += hdr + have;
        n -= hdr + have;
        return true;
    }
    bool peek(uint8_t tag) const { return n > 0 && p[0] == tag; }

  private:
    bool header(uint8_t tag, std::size_t& len, std::size_t& hdr) const {
        if (n < 2 || p[0] != tag) return false;
        const uint8_t l0 = p[1];
        if (l0 < 0x80) {
            len = l0;
            hdr = 2;
            return true;
        }
        const std::size_t k = l0 & 0x7fu;
        if (k == 0 || k > 3 || n < 2 + k || p[2] == 0) return false;  // indefinite, huge or not minimal
        len = 0;
        for (std::size_t i = 0; i < k; ++i) len = len << 8 | p[2 + i];
        if (len < 0x80) return false;  // the short form was due
        hdr = 2 + k;
        return true;
    }
};

bool same(const Reader& r, const std::vector<uint8_t>& bytes) {
    return r.n == bytes.size() && std::memcmp(r.p, bytes.data(), bytes.size()) == 0;
}

// The AlgorithmIdentifier: Decoded::key when it is exactly this algorithm's
// (parameters absent), other for any other algorithm or a broken one.
Decoded algorithm_id(Reader& in, const Algorithm& alg) {
    Reader aid{nullptr, 0}, oid{nullptr, 0};
    if (!in.take(kSequence, aid)) return Decoded::other;
    const uint8_t* oid_start = aid.p;
    if (!aid.take(kOid, oid)) return Decoded::other;
    const Reader whole_oid{oid_start, static_cast<std::size_t>(oid.p + oid.n - oid_start)};
    if (!same(whole_oid, alg.oid_der())) return Decoded::other;
    if (!aid.empty()) {
        TAMOK_PROV_ERR(PROV_R_BAD_ENCODING, "%s: the algorithm identifier has parameters; it has none", alg.name);
        return Decoded::bad;
    }
    return Decoded::key;
}

Decoded bad(const Algorithm& alg, const char* what) {
    TAMOK_PROV_ERR(PROV_R_BAD_ENCODING, "%s: %s", alg.name, what);
    return Decoded::bad;
}

}  // namespace

bool spki_der(const Key& k, std::vector<uint8_t>& out) {
    if (!k.has_pub) {
        TAMOK_PROV_ERR(PROV_R_NOT_A_PUBLIC_KEY, "%s: no public key", k.alg->name);
        return false;
    }
    const std::vector<uint8_t>& aid = k.alg->algorithm_id_der();
    const std::size_t bits = 1 + k.pk.size();
    const std::size_t body = aid.size() + header_bytes(bits) + bits;
    out.clear();
    out.reserve(header_bytes(body) + body);
    put_header(out, kSequence, body);
    out.insert(out.end(), aid.begin(), aid.end());
    put_header(out, kBitString, bits);
    out.push_back(0);  // no unused bits
    out.insert(out.end(), k.pk.begin(), k.pk.end());
    return true;
}

bool pki_der(const Key& k, std::vector<uint8_t>& out) {
    if (!k.has_seed) {
        TAMOK_PROV_ERR(PROV_R_MISSING_SEED,
                       "%s: PKCS#8 holds the key's seed, and this key was made from a secret key alone",
                       k.alg->name);
        return false;
    }
    const std::vector<uint8_t>& aid = k.alg->algorithm_id_der();
    const std::size_t inner = 2 + kSeedBytes;  // OCTET STRING (SIZE (64))
    const std::size_t body = 3 + aid.size() + 2 + inner;
    out.clear();
    put_header(out, kSequence, body);
    out.insert(out.end(), {kInteger, 1, 0});
    out.insert(out.end(), aid.begin(), aid.end());
    put_header(out, kOctetString, inner);
    put_header(out, kOctetString, kSeedBytes);
    out.insert(out.end(), k.seed.begin(), k.seed.end());
    return true;
}

Decoded spki_decode(const uint8_t* der, std::size_t len, Key* k) {
    const Algorithm& alg = *k->alg;
    Reader in{der, len}, spki{nullptr, 0}, bits{nullptr, 0};
    if (!in.enter_outer(kSequence, spki)) return Decoded::other;
    const Decoded verdict = algorithm_id(spki, alg);
    if (verdict != Decoded::key) return verdict;
    if (in.truncated) return bad(alg, "the SubjectPublicKeyInfo is cut short");
    if (!in.empty()) return bad(alg, "data after the SubjectPublicKeyInfo");
    if (!spki.take(kBitString, bits) || !spki.empty()) return bad(alg, "no public key BIT STRING after the algorithm");
    if (bits.n == 0 || bits.p[0] != 0) return bad(alg, "the public key's BIT STRING has unused bits");
    if (bits.n - 1 != k->pk_bytes()) {
        TAMOK_PROV_ERR(PROV_R_INVALID_KEY_LENGTH, "%s: public key of %zu bytes, expected %zu", alg.name, bits.n - 1,
                       k->pk_bytes());
        return Decoded::bad;
    }
    return key_set_public(k, bits.p + 1, bits.n - 1) ? Decoded::key : Decoded::bad;
}

Decoded pki_decode(const uint8_t* der, std::size_t len, Key* k) {
    const Algorithm& alg = *k->alg;
    Reader in{der, len}, pki{nullptr, 0}, version{nullptr, 0}, priv{nullptr, 0}, seed{nullptr, 0};
    if (!in.enter_outer(kSequence, pki)) return Decoded::other;
    if (!pki.take(kInteger, version)) return Decoded::other;
    const Decoded verdict = algorithm_id(pki, alg);
    if (verdict != Decoded::key) return verdict;
    if (in.truncated) return bad(alg, "the PrivateKeyInfo is cut short");
    if (!in.empty()) return bad(alg, "data after the PrivateKeyInfo");
    if (version.n != 1 || version.p[0] > 1) return bad(alg, "PrivateKeyInfo version is neither 0 nor 1");
    if (!pki.take(kOctetString, priv)) return bad(alg, "no private key OCTET STRING after the algorithm");
    if (!priv.take(kOctetString, seed) || !priv.empty() || seed.n != kSeedBytes) {
        return bad(alg, "the private key is not a 64-byte seed (OCTET STRING)");
    }
    Reader attributes{nullptr, 0}, pub{nullptr, 0};
    if (pki.peek(kAttributes) && !pki.take(kAttributes, attributes)) return bad(alg, "broken attributes");
    const bool with_pub = pki.peek(kPublicKey);
    if (with_pub) {
        if (version.p[0] != 1) return bad(alg, "a public key in a version 0 PrivateKeyInfo");
        if (!pki.take(kPublicKey, pub) || pub.n == 0 || pub.p[0] != 0) return bad(alg, "broken public key");
    }
    if (!pki.empty()) return bad(alg, "unknown fields after the private key");
    return key_set_seed(k, seed.p, seed.n, with_pub ? pub.p + 1 : nullptr, with_pub ? pub.n - 1 : 0)
               ? Decoded::key
               : Decoded::bad;
}

}  // namespace tamok::prov
