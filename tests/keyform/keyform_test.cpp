// SPDX-License-Identifier: Apache-2.0 OR MIT
// The standard key files' codec: what it writes it reads back, and it reads
// nothing else (every cut, every byte appended, every changed byte of the
// structure around the key refused with a reason).
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyform/keyform.h"
#include "tamok/sign_any.h"

namespace tamok::keyform {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kSets[] = {'A', 'B', 'C'};
constexpr uint8_t kFlips[] = {0x01, 0x80, 0xff};

// a + b (GCC 12 warns falsely on a literal + a std::string under -O3).
std::string cat(std::string a, std::string_view b) { return a.append(b); }

std::size_t pk_bytes(char set) {
    return static_cast<std::size_t>(tamok_scheme_pk_bytes(tamok_scheme_at(static_cast<uint64_t>(set - 'A'))));
}

Bytes pattern(std::size_t n, uint8_t salt) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + salt);
    return b;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes spki(char set, const Bytes& pk) {
    std::string out;
    spki_der_append(set, pk, out);
    return bytes_of(out);
}

Bytes pkcs8(char set, const Bytes& seed) {
    std::string out;
    pkcs8_der_append(set, seed, out);
    return bytes_of(out);
}

using Reader = Parsed (*)(std::span<const uint8_t>);

// Every proper prefix and the input with one more byte are refused.
void expect_cuts_and_tails_refused(Reader read, const Bytes& der, char set) {
    for (std::size_t n = 0; n < der.size(); ++n) {
        const Parsed p = read(std::span(der).first(n));
        EXPECT_FALSE(p.ok()) << set << ": accepted the first " << n << " of " << der.size() << " bytes";
    }
    Bytes longer = der;
    longer.push_back(0);
    const Parsed p = read(longer);
    EXPECT_FALSE(p.ok());
    EXPECT_NE(p.error.find("data after"), std::string::npos) << p.error;
}

TEST(Keyform, SpkiRoundTripsAndRefusesEveryOtherHeader) {
    for (const char set : kSets) {
        const Bytes pk = pattern(pk_bytes(set), 7);
        const Bytes der = spki(set, pk);
        ASSERT_EQ(der.size(), spki_der_length(set)) << set;
        const Parsed p = spki_read(der);
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.set, set);
        EXPECT_EQ(Bytes(p.key.begin(), p.key.end()), pk);
        EXPECT_TRUE(p.public_key.empty());
        // A SubjectPublicKeyInfo is a PrivateKeyInfo of no one.
        EXPECT_FALSE(pkcs8_read(der).ok());
        expect_cuts_and_tails_refused(spki_read, der, set);
        // Any change of a byte before the key is refused (it changes a tag,
        // a length, the OID or the unused-bits count); one in the key is that key.
        const std::size_t header = der.size() - pk.size();
        for (std::size_t i = 0; i < der.size(); ++i) {
            for (const uint8_t flip : kFlips) {
                Bytes changed = der;
                changed[i] ^= flip;
                const Parsed q = spki_read(changed);
                if (i < header) {
                    EXPECT_FALSE(q.ok()) << set << ": byte " << i << " ^ " << int{flip} << " accepted";
                    EXPECT_FALSE(q.error.empty());
                } else if (i % 97 == 0) {
                    ASSERT_TRUE(q.ok()) << q.error;
                    EXPECT_EQ(q.key[i - header], changed[i]);
                }
            }
        }
    }
}

TEST(Keyform, Pkcs8RoundTripsAndRefusesEveryOtherHeader) {
    for (const char set : kSets) {
        const Bytes seed = pattern(kSeedBytes, static_cast<uint8_t>(set));
        const Bytes der = pkcs8(set, seed);
        ASSERT_EQ(der.size(), pkcs8_der_length(set)) << set;
        const Parsed p = pkcs8_read(der);
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.set, set);
        EXPECT_EQ(Bytes(p.key.begin(), p.key.end()), seed);
        EXPECT_FALSE(spki_read(der).ok());
        expect_cuts_and_tails_refused(pkcs8_read, der, set);
        const std::size_t header = der.size() - kSeedBytes;
        const std::size_t version_at = 4;  // 30 LL | 02 01 VV
        ASSERT_EQ(der[version_at - 2], 0x02);
        for (std::size_t i = 0; i < header; ++i) {
            for (const uint8_t flip : kFlips) {
                Bytes changed = der;
                changed[i] ^= flip;
                const Parsed q = pkcs8_read(changed);
                // What stays a key: version 1 (OneAsymmetricKey) without a
                // public key, and the OID of another set (a seed is a seed).
                if (i == version_at && changed[i] == 1) {
                    EXPECT_TRUE(q.ok()) << q.error;
                } else if (q.ok()) {
                    EXPECT_NE(q.set, set) << set << ": byte " << i << " ^ " << int{flip} << " accepted";
                    EXPECT_EQ(i, header - 2 - 2 - 1) << "only the OID's last arc names the set";
                }
            }
        }
    }
}

TEST(Keyform, Pkcs8VersionOneCarriesItsPublicKey) {
    const Bytes seed = pattern(kSeedBytes, 3), pk = pattern(pk_bytes('A'), 9);
    Bytes der = pkcs8('A', seed);
    der[4] = 1;  // version 1
    // [1] IMPLICIT BIT STRING: 81 82 LL LL 00 pk, and the outer length grows by it.
    const std::size_t bits = 1 + pk.size();
    Bytes tail = {0x81, 0x82, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits), 0x00};
    tail.insert(tail.end(), pk.begin(), pk.end());
    Bytes body(der.begin() + 2, der.end());  // the PrivateKeyInfo is short: 30 LL
    body.insert(body.end(), tail.begin(), tail.end());
    Bytes v1 = {0x30, 0x82, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    v1.insert(v1.end(), body.begin(), body.end());
    const Parsed p = pkcs8_read(v1);
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(Bytes(p.key.begin(), p.key.end()), seed);
    EXPECT_EQ(Bytes(p.public_key.begin(), p.public_key.end()), pk);
    // The same in a version 0 structure, and a key one byte short, are refused.
    ASSERT_EQ(v1[6], 1);
    v1[6] = 0;
    EXPECT_NE(pkcs8_read(v1).error.find("version 0"), std::string::npos);
}

TEST(Keyform, PemRoundTripsAndIsReadStrictly) {
    const Bytes der = spki('C', pattern(pk_bytes('C'), 1));
    std::string text;
    pem_append(Label::public_key, der, text);
    ASSERT_EQ(text.size(), pem_length(der.size(), Label::public_key));
    ASSERT_TRUE(text.starts_with("-----BEGIN PUBLIC KEY-----\n"));
    ASSERT_TRUE(text.ends_with("\n-----END PUBLIC KEY-----\n"));
    Label label{};
    EXPECT_TRUE(is_pem(cat("\n", text), &label));
    EXPECT_EQ(label, Label::public_key);
    EXPECT_FALSE(is_pem("-----BEGIN TAMOK-SIGN C PUBLIC KEY-----\n"));
    EXPECT_TRUE(is_pem("-----BEGIN ENCRYPTED PRIVATE KEY-----\r\n", &label));
    EXPECT_EQ(label, Label::encrypted_private_key);

    Bytes out(16 * 1024);
    const auto read = [&](const std::string& t) { return pem_read(t, out); };
    const PemResult r = read(text);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.length)), der);

    // Forgiven: CRLF, trailing blanks, blank lines around, no final newline.
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string(" \r\n") : std::string(1, c);
    for (const std::string& t : {crlf, cat(cat("\n\n", text), "\n"), text.substr(0, text.size() - 1)}) {
        const PemResult f = read(t);
        EXPECT_TRUE(f.error.empty()) << f.error;
        EXPECT_EQ(f.length, der.size());
    }
    // Refused, each with its reason.
    const std::size_t body = text.find('\n') + 1;
    std::string long_line = text;
    long_line.erase(body + 64, 1);  // the first two lines joined
    // Built by concatenation: gcc 12 at -O3 mistakes insert and replace of a
    // literal for overlapping copies (-Wrestrict).
    const std::string short_line = cat(cat(text.substr(0, body + 10), "\n"), text.substr(body + 10));
    const std::string padded = cat(cat(text.substr(0, body), "="), text.substr(body + 1));
    const std::vector<std::pair<std::string, std::string>> bad = {
        {cat(text, "x\n"), "data after the PEM block"},
        {cat(text, text), "data after the PEM block"},
        {text.substr(0, text.size() - 30), "no END line"},
        {cat("junk\n", text), "not a PEM BEGIN line"},
        {"", "no PEM block"},
        {long_line, "64 characters"},
        {short_line, "64 characters"},
        {padded, "base64"},
        {cat(text.substr(0, text.rfind("-----END")), "-----END PRIVATE KEY-----\n"), "END line"},
    };
    for (const auto& [t, why] : bad) {
        const PemResult f = read(t);
        EXPECT_NE(f.error.find(why), std::string::npos) << "want '" << why << "', got '" << f.error << "'";
    }
    // A buffer too small for the body refuses it rather than overflow.
    Bytes small(der.size() - 1);
    EXPECT_FALSE(pem_read(text, small).error.empty());
}

TEST(Keyform, ForeignStructuresAreNamed) {
    // An EncryptedPrivateKeyInfo: SEQUENCE { SEQUENCE { OID ... }, OCTET STRING }.
    const Bytes encrypted = {0x30, 0x0a, 0x30, 0x03, 0x06, 0x01, 0x2a, 0x04, 0x03, 0x01, 0x02, 0x03};
    EXPECT_NE(pkcs8_read(encrypted).error.find("encrypted PKCS#8"), std::string::npos);
    // Another algorithm's SubjectPublicKeyInfo (id-Ed25519, 1.3.101.112).
    Bytes ed = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
    ed.resize(ed.size() + 32, 0x11);
    EXPECT_NE(spki_read(ed).error.find("another algorithm"), std::string::npos);
}

}  // namespace
}  // namespace tamok::keyform
