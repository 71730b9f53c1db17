// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "keyform/keyform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "keyform/base64.h"
#include "platform/secure_clear.h"
#include "provider/oids.h"
#include "tamok/sign_a.h"
#include "tamok/sign_b.h"
#include "tamok/sign_c.h"

namespace tamok::keyform {
namespace {

// Converts public keys and seeds between raw bytes, DER and PEM for the three parameter sets. To
// write, spki_der_append or pkcs8_der_append builds the DER and pem_append wraps it as text; to
// read, pem_read decodes the text into the caller's buffer and spki_read or pkcs8_read walks that
// buffer with nested Reader cursors. Both directions share kSets and the cached bytes from
// algorithm_id, so the reader accepts the very identifier the writer emits. The length functions
// repeat the arithmetic of the append functions and must change together with them. Parsed keys
// are views into the DER, so that buffer has to outlive them.
constexpr uint8_t kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kOid = 0x06, kSequence = 0x30;
constexpr uint8_t kAttributes = 0xa0;  // [0] IMPLICIT SET OF Attribute
constexpr uint8_t kPublicKey = 0x81;   // [1] IMPLICIT BIT STRING

struct SetForm {
    char letter;
    const char* oid;
    std::size_t pk_bytes;
};
// The order matters: algorithm_id uses an entry's position here as the index into its own cache,
// which lists the same three entries. A new set needs a line in both.
constexpr std::array<SetForm, 3> kSets{{{'A', TAMOK_PROVIDER_OID_A, TAMOK_A_PK_BYTES},
                                        {'B', TAMOK_PROVIDER_OID_B, TAMOK_B_PK_BYTES},
                                        {'C', TAMOK_PROVIDER_OID_C, TAMOK_C_PK_BYTES}}};

const SetForm& set_of(char set) {
    for (const SetForm& s : kSets) {
        if (s.letter == set) return s;
    }
    return kSets[1];  // callers pass a set letter; never reached
}

// An arc, a decimal number of any size, in base 128 (most significant
// first, the high bit set on all but the last) appended to out.
void put_arc(std::string_view decimal, std::vector<uint8_t>& out) {
    std::vector<uint8_t> digits;
    for (const char c : decimal) digits.push_back(static_cast<uint8_t>(c - '0'));
    std::vector<uint8_t> septets;  // least significant first
    // The body runs at least once, so the arc "0" still yields its single zero byte.
    do {
        // digits /= 128, the remainder into septets.
        unsigned rem = 0;
        std::vector<uint8_t> quotient;
        for (const uint8_t d : digits) {
            rem = rem * 10 + d;
            // Leading zeros of the quotient are dropped, which is what lets digits become empty
            // and end the outer loop. Since rem was below 128 before the new digit came in, it is
            // at most 1279 here and the quotient digit at most 9.
            if (!quotient.empty() || rem >= 128) quotient.push_back(static_cast<uint8_t>(rem / 128));
            rem %= 128;
        }
        septets.push_back(static_cast<uint8_t>(rem));
        digits = std::move(quotient);
    } while (!digits.empty());
    // The septets were gathered from the low end, so they go out backwards; index 0 is the last
    // byte and the one without the continuation bit.
    for (std::size_t i = septets.size(); i-- > 0;) out.push_back(static_cast<uint8_t>(septets[i] | (i ? 0x80 : 0)));
}

// The DER of the AlgorithmIdentifier SEQUENCE { OID } of a dotted OID
// (every OID here is short: one length byte each).
std::vector<uint8_t> algorithm_id_of(std::string_view dotted) {
    std::vector<std::string_view> arcs;
    for (std::size_t at = 0;;) {
        const std::size_t dot = dotted.find('.', at);
        // On the last arc dot is npos, and npos - at is still a count that reaches past the end,
        // so substr takes the whole remainder.
        arcs.push_back(dotted.substr(at, dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    // The first two arcs make one: 40 * first + second (second < 40 below 2).
    std::vector<uint8_t> body;
    const unsigned first = static_cast<unsigned>(arcs[0][0] - '0');
    unsigned long long second = 0;
    for (const char c : arcs[1]) second = second * 10 + static_cast<unsigned>(c - '0');
    // For example, an OID starting 2.16 gives 40 * 2 + 16 = 96, the one byte 0x60.
    put_arc(std::to_string(40ull * first + second), body);
    for (std::size_t i = 2; i < arcs.size(); ++i) put_arc(arcs[i], body);
    std::vector<uint8_t> aid(4 + body.size());
    aid[0] = kSequence;
    // The SEQUENCE holds the OID element: its tag, its length byte and the body, hence the 2.
    aid[1] = static_cast<uint8_t>(body.size() + 2);
    aid[2] = kOid;
    aid[3] = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), aid.begin() + 4);
    return aid;
}

// The three encodings are built once, at the first call, and live until the program ends, so
// callers may keep the reference. The index is the distance of set_of's result from the start of
// kSets, which works because set_of returns a reference into that array.
const std::vector<uint8_t>& algorithm_id(char set) {
    static const std::array<std::vector<uint8_t>, 3> ids{algorithm_id_of(kSets[0].oid), algorithm_id_of(kSets[1].oid),
                                                         algorithm_id_of(kSets[2].oid)};
    return ids[static_cast<std::size_t>(&set_of(set) - kSets.data())];
}

// Size of the tag and length bytes that put_header writes for the same len: 2 up to 127, 3 for 128
// to 255, 4 from 256. The thresholds of the two must agree, or the precomputed lengths no longer
// fit the output.
std::size_t header_bytes(std::size_t len) { return len < 0x80 ? 2 : len < 0x100 ? 3 : 4; }

// Writes the shortest length form, which Reader::take insists on. A length of 300 becomes 0x82
// 0x01 0x2c after the tag.
void put_header(std::string& out, uint8_t tag, std::size_t len) {
    out.push_back(static_cast<char>(tag));
    if (len >= 0x100) {  // every length here is below 2^16
        out.push_back(static_cast<char>(0x82));
        out.push_back(static_cast<char>(len >> 8));
    } else if (len >= 0x80) {
        out.push_back(static_cast<char>(0x81));
    }
    out.push_back(static_cast<char>(len & 0xff));
}

void put_bytes(std::string& out, std::span<const uint8_t> bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A cursor over DER.
struct Reader {
    std::span<const uint8_t> rest;

    bool empty() const { return rest.empty(); }
    bool peek(uint8_t tag) const { return !rest.empty() && rest[0] == tag; }

    // The next element's contents, if it has this tag, a definite minimal
    // length and is complete.
    bool take(uint8_t tag, Reader& contents) {
        if (rest.size() < 2 || rest[0] != tag) return false;
        std::size_t len = rest[1], hdr = 2;
        if (len >= 0x80) {
            const std::size_t k = len & 0x7f;
            // Refuses the indefinite form (k is 0), lengths of more than three bytes, a length
            // field that is cut short, and a leading zero byte, which would make the length longer
            // than needed.
            if (k == 0 || k > 3 || rest.size() < 2 + k || rest[2] == 0) return false;
            len = 0;
            for (std::size_t i = 0; i < k; ++i) len = len << 8 | rest[2 + i];
            // Refuses 0x81 0x7f, for instance: 127 fits the one-byte form.
            if (len < 0x80) return false;  // the short form was due
            hdr = 2 + k;
        }
        // Written as a subtraction so that a huge len cannot wrap a sum; rest.size() is at least
        // hdr by the checks above.
        if (len > rest.size() - hdr) return false;
        contents.rest = rest.subspan(hdr, len);
        rest = rest.subspan(hdr + len);
        return true;
    }
};

// The set whose AlgorithmIdentifier (parameters absent) comes next; 0 if none.
char take_algorithm(Reader& in, std::string& error) {
    Reader aid{};
    if (!in.take(kSequence, aid)) {
        error = "no algorithm identifier";
        return 0;
    }
    for (const SetForm& s : kSets) {
        const std::vector<uint8_t>& want = algorithm_id(s.letter);
        // Skips the two header bytes of the SEQUENCE and leaves the whole OID element. Its length
        // byte is part of the comparison, so a longer OID that merely begins with the same arcs
        // does not match.
        const std::span<const uint8_t> oid = std::span(want).subspan(2);
        if (aid.rest.size() >= oid.size() && std::equal(oid.begin(), oid.end(), aid.rest.begin())) {
            // The OID is ours but bytes follow it. Any parameters are refused, an explicit NULL
            // included.
            if (aid.rest.size() != oid.size()) {
                error = "the algorithm identifier has parameters; it has none";
                return 0;
            }
            return s.letter;
        }
    }
    // No set matched; this take only picks the message, by whether an OID stands there at all.
    Reader oid{};
    error = aid.take(kOid, oid) ? "not a TAMOK-SIGN key (another algorithm's OID)" : "no algorithm OID";
    return 0;
}

// Starts from a fresh Parsed, so a refusal carries no set and no key views from the work done
// before it.
Parsed refused(std::string why) {
    Parsed p;
    p.error = std::move(why);
    return p;
}

constexpr std::string_view kDashes = "-----";

// The line at *at (without its line end and trailing blanks); *at moves
// past it. False at the end of the text.
bool next_line(std::string_view text, std::size_t* at, std::string_view* line) {
    if (*at >= text.size()) return false;
    const std::size_t nl = text.find('\n', *at);
    std::string_view l = text.substr(*at, nl == std::string_view::npos ? std::string_view::npos : nl - *at);
    *at = nl == std::string_view::npos ? text.size() : nl + 1;
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
    *line = l;
    return true;
}

// Compares the whole line, so "PRIVATE KEY" is never found inside "ENCRYPTED PRIVATE KEY". edge is
// "BEGIN" or "END"; *label is set only on a match.
bool label_of_line(std::string_view line, std::string_view edge, Label* label) {
    for (const Label l : {Label::public_key, Label::private_key, Label::encrypted_private_key}) {
        const std::string want = std::string(kDashes) + std::string(edge) + " " + std::string(label_text(l)) +
                                 std::string(kDashes);
        if (line == want) {
            *label = l;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string_view oid_of(char set) { return set_of(set).oid; }

std::string_view label_text(Label label) {
    switch (label) {
        case Label::public_key: return "PUBLIC KEY";
        case Label::private_key: return "PRIVATE KEY";
        case Label::encrypted_private_key: return "ENCRYPTED PRIVATE KEY";
    }
    return "";
}

// Computed from the inside out, as each header's size depends on what it encloses. With a 13-byte
// identifier and a 1000-byte key, the bits take 1001, the body 13 + 4 + 1001 = 1018 and the whole
// 1022.
std::size_t spki_der_length(char set) {
    const std::size_t bits = 1 + set_of(set).pk_bytes;
    const std::size_t body = algorithm_id(set).size() + header_bytes(bits) + bits;
    return header_bytes(body) + body;
}

std::size_t pkcs8_der_length(char set) {
    // The 3 is the version INTEGER. The two 2s are the headers of the nested OCTET STRINGs, whose
    // contents of 66 and 64 bytes both fit the one-byte length form.
    const std::size_t body = 3 + algorithm_id(set).size() + 2 + 2 + kSeedBytes;
    return header_bytes(body) + body;
}

void spki_der_append(char set, std::span<const uint8_t> pk, std::string& out) {
    const std::vector<uint8_t>& aid = algorithm_id(set);
    const std::size_t bits = 1 + pk.size();
    put_header(out, kSequence, aid.size() + header_bytes(bits) + bits);
    put_bytes(out, aid);
    put_header(out, kBitString, bits);
    out.push_back(0);  // no unused bits
    put_bytes(out, pk);
}

// The lengths written come from kSeedBytes and not from seed.size(), so a seed of any other size
// would give DER whose lengths disagree with its contents.
void pkcs8_der_append(char set, std::span<const uint8_t> seed, std::string& out) {
    const std::vector<uint8_t>& aid = algorithm_id(set);
    put_header(out, kSequence, 3 + aid.size() + 2 + 2 + kSeedBytes);
    // The braces append a list of three characters, so the final zero is kept as data.
    out.append({static_cast<char>(kInteger), 1, 0});  // version 0
    put_bytes(out, aid);
    put_header(out, kOctetString, 2 + kSeedBytes);
    put_header(out, kOctetString, kSeedBytes);
    put_bytes(out, seed);
}

// Counts exactly what pem_append writes. For 100 bytes of DER there are 136 characters on 3 lines
// (64, 64 and 8), so 139 with their newlines.
std::size_t pem_length(std::size_t der_bytes, Label label) {
    const std::size_t chars = base64_length(der_bytes);
    const std::size_t lines = (chars + 63) / 64;
    const std::size_t label_line = 2 * kDashes.size() + label_text(label).size() + 1;  // without BEGIN / END
    // The 6 and the 4 are "BEGIN " and "END " with their spaces; label_line already counts the
    // newline.
    return label_line + 6 + label_line + 4 + chars + lines;
}

void pem_append(Label label, std::span<const uint8_t> der, std::string& out) {
    const std::string name(label_text(label));
    out.append(kDashes).append("BEGIN ").append(name).append(kDashes).push_back('\n');
    // 48 is a multiple of 3, so padding can appear only in the last piece and the lines join up to
    // one valid base64 text.
    for (std::size_t i = 0; i < der.size(); i += 48) {  // 48 bytes: one line of 64 characters
        base64_append(der.subspan(i, std::min<std::size_t>(48, der.size() - i)), out);
        out.push_back('\n');
    }
    out.append(kDashes).append("END ").append(name).append(kDashes).push_back('\n');
}

// The first line that is not blank decides; a text with anything else before the BEGIN line is not
// taken as PEM. label may be null.
bool is_pem(std::string_view text, Label* label) {
    std::size_t at = 0;
    std::string_view line;
    while (next_line(text, &at, &line)) {
        if (line.empty()) continue;
        Label l{};
        if (!label_of_line(line, "BEGIN", &l)) return false;
        if (label) *label = l;
        return true;
    }
    return false;
}

PemResult pem_read(std::string_view text, std::span<uint8_t> out) {
    PemResult r;
    std::size_t at = 0, number = 0;
    std::string_view line;
    // Uses the running line count, so number must be raised right after each next_line and before
    // any refusal. r.length is still 0 in these results.
    const auto refuse = [&](const std::string& why) {
        r.error = "line " + std::to_string(number) + ": " + why;
        return r;
    };
    bool begun = false;
    while (!begun && next_line(text, &at, &line)) {
        ++number;
        if (line.empty()) continue;
        if (!label_of_line(line, "BEGIN", &r.label)) {
            return refuse("not a PEM BEGIN line of a PUBLIC KEY, PRIVATE KEY or ENCRYPTED PRIVATE KEY");
        }
        begun = true;
    }
    if (!begun) {
        r.error = "no PEM block";
        return r;
    }
    // The body: whole lines of 64 characters, then one of 1 to 64, gathered
    // (a key's base64 is decoded in constant time, so it is decoded whole).
    struct Wiped {  // a private key's base64, wiped on every way out
        std::string s;
        ~Wiped() { secure_clear(s.data(), s.size()); }
    } held;
    std::string& body = held.s;
    // Reserved up front so that body never reallocates: a regrown string would leave an unwiped
    // copy of the key text behind. The capacity check in the loop keeps to this, and base64_decode
    // sets the exact limit later.
    body.reserve(base64_length(out.size()) + 64);
    bool short_line = false;
    for (;;) {
        if (!next_line(text, &at, &line)) {
            // Counts the line after the last one, where the END line was expected.
            ++number;
            return refuse("the PEM block has no END line (the file is cut short)");
        }
        ++number;
        // A dash is outside the base64 alphabet, so such a line cannot be data and ends the body,
        // whatever it goes on to say.
        if (line.starts_with(kDashes)) break;
        // short_line still describes the previous line here: once a line had fewer than 64
        // characters, only the END line may follow.
        if (line.empty() || line.size() > 64 || short_line) {
            return refuse("base64 lines of the PEM block hold 64 characters, the last 1 to 64");
        }
        if (body.size() + line.size() > body.capacity()) return refuse("too long for a TAMOK-SIGN key");
        short_line = line.size() < 64;
        body.append(line);
    }
    Label end{};
    if (!label_of_line(line, "END", &end) || end != r.label) {
        return refuse("the END line is not \"-----END " + std::string(label_text(r.label)) + "-----\"");
    }
    while (next_line(text, &at, &line)) {
        ++number;
        if (!line.empty()) return refuse("data after the PEM block");
    }
    // Decoded only after the frame is accepted, in one call over the joined text. On failure out
    // may hold part of a key, and wiping it is left to the caller.
    const std::optional<std::size_t> n = base64_decode(body, out);
    if (!n) {
        r.error = "the PEM block's base64 is damaged";
        return r;
    }
    r.length = *n;
    return r;
}

Parsed spki_read(std::span<const uint8_t> der) {
    Reader in{der}, spki{}, bits{};
    if (!in.take(kSequence, spki)) return refused("not a SubjectPublicKeyInfo (cut short or not DER)");
    if (!in.empty()) return refused("data after the SubjectPublicKeyInfo");
    Parsed p;
    p.set = take_algorithm(spki, p.error);
    // take_algorithm has already put its message in p.error.
    if (!p.set) return p;
    if (!spki.take(kBitString, bits) || !spki.empty()) return refused("no public key BIT STRING after the algorithm");
    // The first content byte of a BIT STRING counts its unused bits. Refusing an empty one here
    // also keeps the size() - 1 below from wrapping.
    if (bits.rest.empty() || bits.rest[0] != 0) return refused("the public key's BIT STRING has unused bits");
    const std::size_t want = set_of(p.set).pk_bytes;
    if (bits.rest.size() - 1 != want) {
        return refused("a public key of " + std::to_string(bits.rest.size() - 1) + " bytes, but a set " +
                       std::string(1, p.set) + " public key has " + std::to_string(want));
    }
    p.key = bits.rest.subspan(1);
    return p;
}

Parsed pkcs8_read(std::span<const uint8_t> der) {
    Reader in{der}, pki{}, version{}, priv{}, seed{};
    if (!in.take(kSequence, pki)) return refused("not a PrivateKeyInfo (cut short or not DER)");
    if (!in.empty()) return refused("data after the PrivateKeyInfo");
    // A PrivateKeyInfo opens with the version INTEGER, while an EncryptedPrivateKeyInfo opens with
    // an algorithm SEQUENCE, so one tag tells them apart.
    if (pki.peek(kSequence)) {
        return refused("an encrypted PKCS#8 key (EncryptedPrivateKeyInfo), which this program cannot decrypt");
    }
    if (!pki.take(kInteger, version) || version.rest.size() != 1 || version.rest[0] > 1) {
        return refused("the PrivateKeyInfo's version is neither 0 nor 1");
    }
    Parsed p;
    p.set = take_algorithm(pki, p.error);
    if (!p.set) return p;
    if (!pki.take(kOctetString, priv)) return refused("no private key OCTET STRING after the algorithm");
    // The seed is wrapped twice: the outer OCTET STRING must hold exactly one inner OCTET STRING
    // of kSeedBytes, with nothing after it.
    if (!priv.take(kOctetString, seed) || !priv.empty() || seed.rest.size() != kSeedBytes) {
        return refused("the private key is not a 64-byte seed (OCTET STRING)");
    }
    Reader attributes{}, pub{};
    // Attributes need only be a complete element; their contents are not looked at. They are
    // accepted under version 0 as well as 1.
    if (pki.peek(kAttributes) && !pki.take(kAttributes, attributes)) return refused("broken attributes");
    // The optional fields are tried in a fixed order. Attributes placed after the public key stay
    // unread and are refused by the final empty check.
    if (pki.peek(kPublicKey)) {
        if (version.rest[0] != 1) return refused("a public key in a version 0 PrivateKeyInfo");
        if (!pki.take(kPublicKey, pub) || pub.rest.empty() || pub.rest[0] != 0) {
            return refused("broken public key in the PrivateKeyInfo");
        }
        p.public_key = pub.rest.subspan(1);
        if (p.public_key.size() != set_of(p.set).pk_bytes) {
            return refused("the PrivateKeyInfo's public key has the wrong length for set " + std::string(1, p.set));
        }
    }
    if (!pki.empty()) return refused("unknown fields after the private key");
    p.key = seed.rest;
    return p;
}

}  // namespace tamok::keyform
