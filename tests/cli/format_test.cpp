// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tool's text formats and command line: base64 against the RFC 4648
// vectors and its canonical-only decoding, the armor round trip and every
// kind of malformed armor, and the argument parser's accepted and refused
// command lines.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/armor.h"
#include "keyform/base64.h"
#include "cli/failure.h"
#include "cli/sets.h"

namespace tamok::cli {
using keyform::base64_append;
using keyform::base64_decode;
using keyform::base64_length;
namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648Vectors) {
    const std::array<std::pair<std::string_view, std::string_view>, 7> cases = {{
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    }};
    for (const auto& [plain, coded] : cases) {
        std::string out;
        base64_append(bytes_of(plain), out);
        EXPECT_EQ(out, coded);
        std::vector<uint8_t> back(plain.size());
        const auto n = base64_decode(coded, back);
        ASSERT_TRUE(n.has_value()) << coded;
        EXPECT_EQ(*n, plain.size());
        EXPECT_EQ(back, bytes_of(plain));
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    // All 256 byte values in each of the three positions of a group, and
    // lengths that end in each padding case.
    std::vector<uint8_t> in(256 * 3 + 2);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i / 3 + 85 * (i % 3));
    for (std::size_t len : {in.size() - 2, in.size() - 1, in.size()}) {
        std::string text;
        base64_append({in.data(), len}, text);
        std::vector<uint8_t> out(len);
        ASSERT_EQ(base64_decode(text, out), len);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    }
}

TEST(Base64, RefusesAllButTheCanonicalText) {
    const std::array<std::string_view, 14> bad = {
        "Zh==",      // unused bits of the last character not zero ("Zg==" is 'f')
        "Zm9=",      // same with one padding character ("Zm8=" is "fo")
        "Zg=",       // not a multiple of 4
        "Zg",        // missing padding
        "Zg==Zg==",  // padding before the end
        "Z===",      // three padding characters
        "====",
        "Zm 9v",     // space
        "Zm9v\n",    // newline
        "Zm-v",      // URL-safe alphabet
        "Zm_v",
        "Zm9\x80",
        "=m9v",
        "Zm=v",
    };
    for (const std::string_view text : bad) {
        std::vector<uint8_t> out(16);
        EXPECT_FALSE(base64_decode(text, out).has_value()) << text;
    }
}

TEST(Base64, RefusesMoreBytesThanTheBufferHolds) {
    std::vector<uint8_t> out(5);
    EXPECT_FALSE(base64_decode("Zm9vYmFy", out).has_value());
    EXPECT_EQ(base64_decode("Zm9vYmE=", out), 5u);
}

// ---- Armor -------------------------------------------------------------------

std::vector<uint8_t> pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

std::string armored(char set, Kind kind, std::size_t n) {
    std::string s;
    armor_append(set, kind, pattern(n), s);
    return s;
}

TEST(Armor, RoundTripsEverySetKindAndLineBoundary) {
    // 48 bytes fill one line exactly; 47 and 49 end on a short last line.
    for (const char set : {'A', 'B', 'C'}) {
        for (const Kind kind : {Kind::public_key, Kind::secret_key, Kind::signature}) {
            for (const std::size_t n : {1u, 47u, 48u, 49u, 2368u, 5449u}) {
                const std::string text = armored(set, kind, n);
                EXPECT_EQ(text.size(), armor_length(set, kind, n));
                std::vector<uint8_t> out(n);
                const ArmorResult r = armor_read(text, out);
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_EQ(r.header.set, set);
                EXPECT_EQ(r.header.kind, kind);
                EXPECT_EQ(r.length, n);
                EXPECT_EQ(out, pattern(n));
            }
        }
    }
}

TEST(Armor, LayoutOfAPublicKey) {
    const std::string text = armored('B', Kind::public_key, 49);
    const std::string line1 = "-----BEGIN TAMOK-SIGN B PUBLIC KEY-----\n";
    ASSERT_EQ(text.substr(0, line1.size()), line1);
    const std::size_t l2 = text.find('\n', line1.size());
    EXPECT_EQ(l2 - line1.size(), 64u);                              // one full line
    EXPECT_EQ(text.find('\n', l2 + 1) - l2 - 1, 4u);                 // "xx==" for the 49th byte
    EXPECT_TRUE(text.ends_with("\n-----END TAMOK-SIGN B PUBLIC KEY-----\n"));
}

TEST(Armor, FinalNewlineMayBeMissing) {
    std::string text = armored('A', Kind::signature, 100);
    text.pop_back();
    std::vector<uint8_t> out(100);
    EXPECT_TRUE(armor_read(text, out).ok);
}

// Line ends, trailing blanks and blank lines around the armor carry no
// meaning: each of these is read as the file the writer made.
TEST(Armor, ForgivesWhatCarriesNoMeaning) {
    const KeyId id{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    std::string good;
    armor_append('B', Kind::signature, pattern(100), good, ArmorFields{id, std::nullopt, std::nullopt});
    auto each_line = [&](std::string_view end) {
        std::string t;
        for (std::size_t pos = 0; pos < good.size();) {
            const std::size_t nl = good.find('\n', pos);
            t.append(good, pos, nl - pos).append(end);
            pos = nl + 1;
        }
        return t;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"as written", good},
        {"CRLF", each_line("\r\n")},
        {"trailing spaces and tabs", each_line(" \t \n")},
        {"CRLF and trailing blanks", each_line("\t\r\n")},
        {"leading blank lines", "\n  \r\n" + good},
        {"trailing blank lines", good + "\n \n"},
        {"no final newline", good.substr(0, good.size() - 1)},
        {"lower-case key id", [&] {
             std::string t = good;
             t.replace(t.find("89ABCDEF"), 8, "89abcdef");
             return t;
         }()},
    };
    for (const auto& [name, text] : cases) {
        std::vector<uint8_t> out(100);
        const ArmorResult r = armor_read(text, out);
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_EQ(r.length, 100u) << name;
        EXPECT_EQ(out, pattern(100)) << name;
        ASSERT_TRUE(r.key_id.has_value()) << name;
        EXPECT_EQ(*r.key_id, id) << name;
    }
}

TEST(Armor, HeaderLinesAreReadAndWritten) {
    const KeyId id{0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::string text;
    armor_append('C', Kind::public_key, pattern(60), text, ArmorFields{id, std::nullopt, std::nullopt});
    EXPECT_EQ(text.size(), armor_length('C', Kind::public_key, 60, ArmorFields{id, std::nullopt, std::nullopt}));
    EXPECT_TRUE(text.starts_with("-----BEGIN TAMOK-SIGN C PUBLIC KEY-----\nKey-ID: FEDCBA9876543210\n\n"));
    // A comment (free text) beside the id; no header at all (older files).
    text.insert(text.find("\n\n") + 1, "Comment: made by hand: \"x\"\n");
    std::vector<uint8_t> out(60);
    ArmorResult r = armor_read(text, out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.comment, "made by hand: \"x\"");
    EXPECT_EQ(r.key_id_line, 2u);
    r = armor_read(armored('C', Kind::public_key, 60), out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.key_id.has_value());
    EXPECT_EQ(out, pattern(60));
}

TEST(Armor, CommentsAreWrittenAndReadBack) {
    const KeyId id{1, 2, 3, 4, 5, 6, 7, 8};
    // Every combination of the header lines of a signature, the length
    // armor_length gives and each field read back as written.
    for (int mask = 0; mask < 4; ++mask) {
        ArmorFields f;
        if (mask & 1) f.key_id = id;
        if (mask & 2) f.comment = "a note \xc3\xbc\tand a tab";
        std::string text;
        armor_append('B', Kind::signature, pattern(100), text, f);
        EXPECT_EQ(text.size(), armor_length('B', Kind::signature, 100, f)) << mask;
        std::vector<uint8_t> out(100);
        const ArmorResult r = armor_read(text, out);
        ASSERT_TRUE(r.ok) << mask << ": " << r.error;
        EXPECT_EQ(r.key_id, f.key_id) << mask;
        EXPECT_EQ(r.comment, f.comment.value_or("")) << mask;
        EXPECT_EQ(out, pattern(100)) << mask;
    }
}

// A signature's trusted comment is a block of its own after it: read with
// rest, the first block leaves the second, numbered on from its lines.
TEST(Armor, TrustedCommentBlockFollowsTheSignature) {
    const KeyId id{1, 2, 3, 4, 5, 6, 7, 8};
    std::string text;
    armor_append('B', Kind::signature, pattern(100), text, ArmorFields{id, std::nullopt, std::nullopt});
    const std::size_t first_len = text.size();
    const ArmorFields tc{std::nullopt, std::nullopt, "timestamp:2027-01-04T03:39:28Z file:m.txt"};
    armor_append('B', Kind::trusted_comment, pattern(90), text, tc);
    EXPECT_EQ(text.size() - first_len, armor_length('B', Kind::trusted_comment, 90, tc));
    EXPECT_TRUE(text.substr(first_len).starts_with("-----BEGIN TAMOK-SIGN B TRUSTED COMMENT-----\n"
                                                   "Trusted-Comment: timestamp:2027-01-04T03:39:28Z file:m.txt\n\n"));
    std::vector<uint8_t> out(100);
    // Without rest the second block is data after the END line.
    EXPECT_EQ(armor_read(text, out).error, "data after the END line (line 8)");
    std::string_view rest;
    const ArmorResult r = armor_read(text, out, &rest);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.end_line, 7u);
    EXPECT_EQ(rest, std::string_view(text).substr(first_len));
    const ArmorResult t = armor_read(rest, out, nullptr, r.end_line + 1);
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.header.kind, Kind::trusted_comment);
    EXPECT_EQ(t.trusted_comment, tc.trusted_comment);
    out.resize(90);
    EXPECT_EQ(out, pattern(90));
    // Errors in it name the file's lines.
    std::string bad(rest);
    bad.insert(bad.find("\n\n") + 1, "Trusted-Comment: b\n");
    EXPECT_EQ(armor_read(bad, out, nullptr, 8).error, "line 10: a second Trusted-Comment line");
    // The line belongs in that block only, and the block needs it.
    std::string key;
    armor_append('B', Kind::public_key, pattern(60), key, ArmorFields{id, std::nullopt, "x"});
    EXPECT_EQ(armor_read(key, out).error, "line 3: a Trusted-Comment line belongs in a TRUSTED COMMENT block only");
    std::string bare;
    armor_append('B', Kind::trusted_comment, pattern(60), bare);
    EXPECT_EQ(armor_read(bare, out).error, "line 1: a TRUSTED COMMENT block without its Trusted-Comment line");
}

TEST(Armor, WhatACommentMayBe) {
    struct Case {
        std::string text;
        bool trusted;
        std::string problem;  // empty: accepted
    };
    const std::string k1024(kMaxCommentBytes, 'x');
    const Case cases[] = {
        {"plain", false, ""},
        {"tab\tinside", true, ""},
        {"\xc3\xbc \xe2\x80\x93 \xf0\x9f\x94\x91", true, ""},  // two, three and four bytes
        {k1024, true, ""},
        {k1024 + "x", false, "longer than 1024 bytes"},
        {"two\nlines", false, "has control characters (a comment is one line)"},
        {"cr\r", false, "has control characters (a comment is one line)"},
        {"del\x7f", false, "has control characters (a comment is one line)"},
        {"ab\xff", false, "not valid UTF-8 (byte 3)"},
        {"\xc0\x80", false, "not valid UTF-8 (byte 1)"},              // overlong NUL
        {"\xe0\x80\xaf", false, "not valid UTF-8 (byte 1)"},          // overlong '/'
        {"\xed\xa0\x80", false, "not valid UTF-8 (byte 1)"},          // a surrogate
        {"\xf4\x90\x80\x80", false, "not valid UTF-8 (byte 1)"},      // beyond U+10FFFF
        {"x\xc3", false, "not valid UTF-8 (byte 2)"},                  // cut short
        {"\xc3(", false, "not valid UTF-8 (byte 1)"},                  // not a continuation
        {" lead", true, "begins or ends with a blank"},
        {"trail\t", true, "begins or ends with a blank"},
        {" lead", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(comment_problem(c.text, c.trusted), c.problem) << c.text;
}

struct BadArmor {
    const char* name;
    std::string text;
    const char* reason;  // part of the error message
};

// s with t inserted at pos (std::string::insert trips a false -Wrestrict
// of gcc 12 here).
std::string inserted(const std::string& s, std::size_t pos, std::string_view t) {
    return s.substr(0, pos) + std::string(t) + s.substr(pos);
}

// Applies f to a valid set B public key armor of 100 bytes.
template <class F>
std::string edited(F f) {
    std::string s = armored('B', Kind::public_key, 100);
    f(s);
    return s;
}

TEST(Armor, RefusesMalformedTextWithTheReason) {
    const std::string good = armored('B', Kind::public_key, 100);
    const std::size_t body = good.find('\n') + 1;
    const std::vector<BadArmor> cases = {
        {"empty", "", "empty file"},
        {"not armor", "hello\n", "not a TAMOK-SIGN file"},
        {"header only", "-----BEGIN TAMOK-SIGN B PUBLIC KEY-----\n", "truncated after line 1"},
        {"header without newline", "-----BEGIN TAMOK-SIGN B PUBLIC KEY-----", "truncated after line 1"},
        {"truncated body", good.substr(0, body + 70), "no END line"},
        {"footer cut", good.substr(0, good.size() - 10), "does not match the BEGIN line"},
        {"unknown set", edited([&](std::string& s) { s[22] = 'D'; }), "unknown parameter set"},
        {"unknown kind", edited([&](std::string& s) { s.replace(24, 6, "PRIVAT"); }), "unknown kind"},
        {"footer of another kind",
         edited([&](std::string& s) { s.replace(s.rfind("PUBLIC KEY"), 10, "SECRET KEY"); }),
         "does not match the BEGIN line"},
        {"footer of another set", edited([&](std::string& s) { s[s.rfind(" B ") + 1] = 'A'; }),
         "does not match the BEGIN line"},
        {"data after the footer", good + "x", "data after the END line"},
        {"text after blank lines after the footer", good + "\n\nx\n", "data after the END line (line 8)"},
        {"blank inside the body", edited([&](std::string& s) { s = inserted(s, s.find('\n', 40), " x"); }),
         "line 2 has 66 characters"},
        {"BEGIN line after a line of text", "note\n" + good, "line 1 is not a BEGIN TAMOK-SIGN line"},
        {"BEGIN line after blank lines, then text", "\n \r\nnote\n" + good, "line 3 is not a BEGIN"},
        {"header without a blank line after it",
         edited([&](std::string& s) { s = inserted(s, body, "Key-ID: 0123456789ABCDEF\n"); }),
         "line 3: a blank line must end the header lines"},
        {"unknown header", edited([&](std::string& s) { s = inserted(s, body, "Version: 2\n\n"); }),
         "line 2: unknown header line 'Version'"},
        {"short key id", edited([&](std::string& s) { s = inserted(s, body, "Key-ID: 0123\n\n"); }),
         "line 2: the Key-ID is not 16 hexadecimal digits"},
        {"second key id",
         edited([&](std::string& s) {
             s = inserted(s, body, "Key-ID: 0123456789ABCDEF\nKey-ID: 0123456789ABCDEF\n\n");
         }),
         "line 3: a second Key-ID line"},
        {"comment with a control character",
         edited([&](std::string& s) { s = inserted(s, body, "Comment: a\x1b[2Jb\n\n"); }),
         "line 2: the comment has control characters"},
        {"trusted comment in a public key",
         edited([&](std::string& s) { s = inserted(s, body, "Trusted-Comment: a\n\n"); }),
         "line 2: a Trusted-Comment line belongs in a TRUSTED COMMENT block only"},
        {"header line inside the body",
         edited([&](std::string& s) { s = inserted(s, s.find('\n', body) + 1, "Comment: x\n"); }),
         "line 3 is a header line after the base64 text began"},
        {"long line", edited([&](std::string& s) { s = inserted(s, body, "A"); }), "has 65 characters"},
        {"short line before the last", edited([&](std::string& s) { s.erase(body, 4); }),
         "is shorter than 64 characters but is not the last"},
        {"blank line inside the body", edited([&](std::string& s) { s = inserted(s, body + 65, "\n"); }),
         "line 3 is blank inside the base64 text"},
        {"no body", "-----BEGIN TAMOK-SIGN B PUBLIC KEY-----\n-----END TAMOK-SIGN B PUBLIC KEY-----\n",
         "no data"},
        {"invalid character", edited([&](std::string& s) { s[body + 5] = '*'; }), "not canonical base64"},
        {"non-canonical padding bits",
         // 100 bytes end in "xx==": the second character carries 4 unused bits.
         // Its canonical values are A, Q, g and w; the next character of
         // the alphabet sets the lowest of those bits.
         edited([&](std::string& s) { ++s[s.rfind("==") - 1]; }),
         "not canonical base64"},
    };
    for (const BadArmor& c : cases) {
        std::vector<uint8_t> out(200);
        const ArmorResult r = armor_read(c.text, out);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": got '" << r.error << "'";
    }
}

TEST(Armor, DoesNotEchoTheContentsOfAForeignFile) {
    // A raw secret given where an armored key belongs stays out of messages.
    std::vector<uint8_t> out(64);
    const ArmorResult r = armor_read("5EC2E7DEADBEEF5EC2E7\n", out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.find("5EC2E7"), std::string::npos) << r.error;
}

TEST(Armor, RefusesMoreBytesThanTheBufferHolds) {
    const std::string text = armored('C', Kind::signature, 97);
    std::vector<uint8_t> out(96);
    const ArmorResult r = armor_read(text, out);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("too long"), std::string::npos) << r.error;
}

// The text with what the reader forgives undone (each line without its
// trailing blanks, no blank lines around the armor or right after the BEGIN
// line, a final newline), for texts without header lines.
std::string without_forgiven(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string line(text.substr(pos, nl - pos));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
        pos = nl + 1;
    }
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // An empty header block: a blank line right after the BEGIN line.
    if (lines.size() > 1 && lines[1].empty()) lines.erase(lines.begin() + 1);
    std::string out;
    for (const std::string& line : lines) out += line + '\n';
    return out;
}

TEST(Armor, AcceptsOnlyTheWritersTextUnderEveryOneCharacterEdit) {
    // Every text the reader accepts must be the writer's text of the decoded
    // bytes up to what it forgives (a blank at a line's end, a blank line
    // before the BEGIN line, after it or after the END line, the final
    // newline), so no edit
    // of a character, no dropped character and no extra newline may be
    // accepted as anything else; an edit that breaks the text must be
    // refused with a reason.
    for (const std::size_t n : {47u, 48u, 49u, 50u, 96u}) {
        const std::string good = armored('B', Kind::public_key, n);
        std::vector<std::string> edits;
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (const char c : {'A', 'Q', '=', '\n', '-', '*', ' ', ':'}) {
                if (good[i] == c) continue;
                std::string t = good;
                t[i] = c;
                edits.push_back(t);
            }
            edits.push_back(good.substr(0, i) + good.substr(i + 1));
            edits.push_back(good.substr(0, i) + "\n" + good.substr(i));
        }
        for (const std::string& t : edits) {
            std::vector<uint8_t> out(200);
            const ArmorResult r = armor_read(t, out);
            if (!r.ok) {
                EXPECT_FALSE(r.error.empty());
                continue;
            }
            std::string again;
            armor_append(r.header.set, r.header.kind, {out.data(), r.length}, again);
            EXPECT_EQ(without_forgiven(t), again) << "accepted a text the writer does not make:\n" << t;
        }
    }
}

// ---- The set table -----------------------------------------------------------

TEST(Sets, TableRowsAreTheSetsWithTheirLengths) {
    struct Row {
        char letter;
        uint64_t pk, sk, sig;
    };
    for (const Row r : {Row{'A', 1344, 2432, 2564}, Row{'B', 2368, 4608, 5449}, Row{'C', 5184, 11776, 14713}}) {
        for (const char c : {r.letter, static_cast<char>(r.letter | 0x20)}) {
            const SetOps* set = find_set(c);
            ASSERT_NE(set, nullptr) << c;
            EXPECT_EQ(set->letter, r.letter);
            EXPECT_EQ(set->pk_bytes, r.pk) << c;
            EXPECT_EQ(set->sk_bytes, r.sk) << c;
            EXPECT_EQ(set->sig_bytes, r.sig) << c;
            // The buffers sized by the maxima hold every set's objects.
            EXPECT_LE(set->pk_bytes, kMaxPkBytes);
            EXPECT_LE(set->sk_bytes, kMaxSkBytes);
            EXPECT_LE(set->sig_bytes, kMaxSigBytes);
        }
    }
    EXPECT_EQ(find_set('D'), nullptr);
    EXPECT_EQ(find_set('\0'), nullptr);
}

// ---- Command line ------------------------------------------------------------

Args parse(std::initializer_list<std::string_view> args) {
    return parse_args(std::vector<std::string_view>(args));
}

// Sets an environment variable for the scope (unset where value is nullptr).
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Args, DefaultsAndOptions) {
    const EnvVar home("HOME", "/home/someone");
    const EnvVar no_sign_home("TAMOK_SIGN_HOME", nullptr);
    const Args k = parse({"keygen"});
    EXPECT_EQ(k.command, Command::keygen);
    EXPECT_EQ(k.set, 'B');
    EXPECT_EQ(k.public_key, "tamok-sign.pub");
    EXPECT_EQ(k.secret_key, "/home/someone/.tamok-sign/tamok-sign.key");
    EXPECT_TRUE(k.secret_key_default);
    EXPECT_FALSE(k.force);
    EXPECT_FALSE(k.no_passphrase);
    EXPECT_FALSE(k.passphrase_fd.has_value());
    {
        const EnvVar sign_home("TAMOK_SIGN_HOME", "/keys");
        EXPECT_EQ(parse({"sign", "x"}).secret_key, "/keys/tamok-sign.key");
        EXPECT_EQ(parse({"pubkey"}).secret_key, "/keys/tamok-sign.key");
        const EnvVar empty_sign_home("TAMOK_SIGN_HOME", "");
        EXPECT_EQ(parse({"sign", "x"}).secret_key, "/home/someone/.tamok-sign/tamok-sign.key");
    }
    EXPECT_FALSE(parse({"sign", "-s", "k", "x"}).secret_key_default);

    const Args w = parse({"keygen", "-W", "-S", "A"});
    EXPECT_TRUE(w.no_passphrase);
    EXPECT_EQ(parse({"sign", "--passphrase-fd", "3", "x"}).passphrase_fd, 3);
    EXPECT_EQ(parse({"pubkey", "--passphrase-fd=0"}).passphrase_fd, 0);

    // Several -p for verify, in order; the first is also public_key.
    const Args v2 = parse({"verify", "-p", "a.pub", "-pb.pub", "-p", "c.pub", "f"});
    EXPECT_EQ(v2.public_keys, (std::vector<std::string>{"a.pub", "b.pub", "c.pub"}));
    EXPECT_EQ(v2.public_key, "a.pub");
    EXPECT_EQ(parse({"verify", "f"}).public_keys, std::vector<std::string>{"tamok-sign.pub"});

    // "-" as the signature file and the public key output.
    EXPECT_EQ(parse({"sign", "-o", "-", "f"}).signature_path(), "-");
    EXPECT_EQ(parse({"sign", "-o", "-", "-"}).message, "-");
    EXPECT_EQ(parse({"verify", "-x", "-", "f"}).signature_path(), "-");
    EXPECT_EQ(parse({"pubkey", "-p", "-"}).public_key, "-");

    const Args k2 = parse({"keygen", "-S", "c", "-p", "my.pub", "-smy.key", "-f"});
    EXPECT_EQ(k2.set, 'C');
    EXPECT_EQ(k2.public_key, "my.pub");
    EXPECT_EQ(k2.secret_key, "my.key");
    EXPECT_TRUE(k2.force);

    const Args s = parse({"sign", "-s", "k", "doc.txt"});
    EXPECT_EQ(s.command, Command::sign);
    EXPECT_EQ(s.message, "doc.txt");
    EXPECT_EQ(s.signature_path(), "doc.txt.sig");

    const Args v = parse({"verify", "-", "-x", "in.sig", "-q"});
    EXPECT_EQ(v.message, "-");
    EXPECT_EQ(v.signature_path(), "in.sig");
    EXPECT_TRUE(v.quiet);

    // After "--" a name starting with '-' is the FILE.
    EXPECT_EQ(parse({"sign", "--", "-odd"}).message, "-odd");

    const Args t = parse({"kat", "-S", "A", "-n", "10"});
    EXPECT_EQ(t.command, Command::kat);
    EXPECT_EQ(t.set, 'A');
    EXPECT_EQ(t.count, 10u);
    EXPECT_EQ(parse({"kat"}).count, 100u);

    // export: PKCS#8 of a secret key (default or -s), SPKI of a public key;
    // standard output unless -o names a file.
    const Args e8 = parse({"export", "--pkcs8", "-W", "-s", "k.key", "-o", "k.p8", "-f"});
    EXPECT_EQ(e8.command, Command::export_key);
    EXPECT_TRUE(e8.pkcs8 && !e8.spki && e8.no_passphrase && e8.force);
    EXPECT_EQ(e8.secret_key, "k.key");
    EXPECT_EQ(e8.output, "k.p8");
    EXPECT_FALSE(e8.signature.has_value());
    EXPECT_TRUE(parse({"export", "-W", "--pkcs8", "--passphrase-fd", "3"}).secret_key_default);
    const Args ei = parse({"export", "--spki", "-p", "k.pub"});
    EXPECT_TRUE(ei.spki && !ei.pkcs8);
    EXPECT_EQ(ei.public_key, "k.pub");
    EXPECT_EQ(ei.output, "-");
    EXPECT_TRUE(ei.secret_key.empty());

    EXPECT_EQ(parse({"--version"}).command, Command::version);
}

TEST(Args, HelpForms) {
    const std::vector<std::pair<std::vector<std::string_view>, std::optional<Command>>> cases = {
        {{"--help"}, std::nullopt},
        {{"-h"}, std::nullopt},
        {{"help"}, std::nullopt},
        {{"help", "sign"}, Command::sign},
        {{"help", "pubkey"}, Command::pubkey},
        {{"sign", "-h"}, Command::sign},
        {{"sign", "--help"}, Command::sign},
        {{"verify", "-p", "k", "-h", "f"}, Command::verify},
        {{"keygen", "-S", "Z", "--help"}, Command::keygen},  // help wins over an error elsewhere
        {{"kat", "-h"}, Command::kat},
        {{"export", "--pkcs8", "-h"}, Command::export_key},
    };
    for (const auto& [args, command] : cases) {
        const Args a = parse_args(args);
        EXPECT_EQ(a.command, Command::help) << args.size();
        EXPECT_EQ(a.help_for, command) << args.front();
    }
    // Each command's usage starts with its own line.
    for (const auto& [c, name] : std::vector<std::pair<Command, std::string_view>>{
             {Command::keygen, "keygen"}, {Command::sign, "sign"}, {Command::verify, "verify"},
             {Command::pubkey, "pubkey"}, {Command::export_key, "export"}, {Command::kat, "kat"}}) {
        EXPECT_TRUE(usage_text(c).starts_with("Usage: tamok-sign " + std::string(name) + " ")) << name;
    }
    // After "--", "-h" is the FILE.
    EXPECT_EQ(parse({"sign", "-s", "k", "--", "-h"}).message, "-h");
}

TEST(Args, RefusesWithTheReason) {
    const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> cases = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command"},
        {{"sign"}, "no FILE"},
        {{"sign", "a", "b"}, "more than one FILE"},
        {{"sign", "-"}, "needs -o SIGFILE"},
        {{"verify", "-"}, "needs -x SIGFILE"},
        {{"sign", "-f", "a"}, "unknown option '-f'"},   // -f is keygen's and pubkey's
        {{"sign", "-W", "a"}, "unknown option '-W'"},
        {{"verify", "-o", "x", "a"}, "unknown option '-o'"},
        {{"keygen", "-q"}, "unknown option '-q'"},
        {{"keygen", "-fx"}, "unknown option '-fx'"},
        {{"keygen", "-S"}, "needs a value"},
        {{"keygen", "-S", "D"}, "unknown set 'D'"},
        {{"keygen", "-S", "AB"}, "unknown set 'AB'"},
        {{"keygen", "-s", "x", "-s", "y"}, "given twice"},
        {{"keygen", "-p", "same", "-s", "same"}, "are the same"},
        {{"keygen", "extra"}, "unexpected argument"},
        {{"sign", "-s", "-", "a"}, "needs a file name, not '-'"},
        {{"verify", "-p", "-", "a"}, "needs a file name, not '-'"},
        {{"keygen", "-p", "-"}, "needs a file name, not '-'"},
        {{"sign", "-x", "-", "a"}, "unknown option '-x'"},
        {{"verify", "-x", "-", "-"}, "FILE must be a file"},
        {{"sign", "-p", "a.pub", "a"}, "unknown option '-p'"},
        {{"sign", "-o", "a", "-o", "b", "f"}, "given twice"},
        {{"keygen", "-W", "--passphrase-fd", "3"}, "-W writes the key without a passphrase"},
        {{"verify", "--passphrase-fd", "3", "f"}, "unknown option '--passphrase-fd'"},
        {{"sign", "--passphrase-fd", "x", "f"}, "needs a file descriptor number"},
        {{"sign", "--passphrase-fd", "-1", "f"}, "needs a file descriptor number"},
        {{"sign", "--passphrase-fd"}, "needs a value"},
        {{"sign", "--passphrase", "f"}, "unknown option '--passphrase'"},
        {{"pubkey", "extra"}, "unexpected argument"},
        {{"pubkey", "-p", "k", "-s", "k"}, "are the same"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"help", "sign", "verify"}, "more than one COMMAND"},
        {{"sign", "-s", "", "a"}, "empty value"},
        {{"kat", "-n", "-1"}, "COUNT must be"},
        {{"kat", "-n", "10x"}, "COUNT must be"},
        {{"kat", "-n", "100001"}, "COUNT must be"},
        {{"export"}, "give one of --pkcs8"},
        {{"export", "--pkcs8", "--spki", "-W"}, "give one of --pkcs8"},
        {{"export", "--pkcs8", "-s", "k"}, "openssl pkcs8 -topk8"},   // no encrypted PKCS#8
        {{"export", "--pkcs8", "-W", "-p", "k.pub"}, "-s, not -p"},
        {{"export", "--spki", "-s", "k"}, "-p, not -s"},
        {{"export", "--spki", "-W"}, "no passphrase"},
        {{"export", "--spki", "--spki"}, "option --spki given twice"},
        {{"export", "--pkcs8=1"}, "unknown option '--pkcs8=1'"},
        {{"sign", "--pkcs8", "f"}, "unknown option '--pkcs8'"},
        {{"export", "--spki", "extra"}, "unexpected argument"},
        {{"export", "--spki", "-p", "-"}, "needs a file name, not '-'"},
    };
    for (const auto& [args, reason] : cases) {
        try {
            parse_args(args);
            ADD_FAILURE() << "accepted: " << reason;
        } catch (const Failure& f) {
            EXPECT_EQ(f.status(), kExitError);
            EXPECT_NE(std::string(f.what()).find(reason), std::string::npos) << f.what();
        }
    }
}

}  // namespace
}  // namespace tamok::cli
