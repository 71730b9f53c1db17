// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tool's text formats and command line: base64 against the RFC 4648
// vectors and its canonical-only decoding, the armor round trip and every
// kind of malformed armor, and the argument parser's accepted and refused
// command lines.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/armor.h"
#include "cli/base64.h"
#include "cli/failure.h"
#include "cli/sets.h"

namespace tamok::cli {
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
        {"header only", "-----BEGIN TAMOK-SIGN B PUBLIC KEY-----\n", "no END line"},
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
        {"second newline after the footer", good + "\n", "data after the END line"},
        {"carriage returns", edited([&](std::string& s) { s = inserted(s, s.find('\n', 40), "\r"); }),
         "has 65 characters"},
        {"long line", edited([&](std::string& s) { s = inserted(s, body, "A"); }), "has 65 characters"},
        {"short line before the last", edited([&](std::string& s) { s.erase(body, 4); }),
         "is shorter than 64 characters but is not the last"},
        {"empty line", edited([&](std::string& s) { s = inserted(s, body, "\n"); }), "has 0 characters"},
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

TEST(Armor, AcceptsOnlyTheWritersTextUnderEveryOneCharacterEdit) {
    // The reader takes the body by position (without looking at its
    // characters) and reads a refused text again for the reason. Every text
    // it accepts must be the writer's text of the decoded bytes (the final
    // newline aside), so no edit of a character, no dropped character and no
    // extra newline may be accepted as anything else; an edit that breaks
    // the text must be refused with a reason.
    for (const std::size_t n : {47u, 48u, 49u, 50u, 96u}) {
        const std::string good = armored('B', Kind::public_key, n);
        std::vector<std::string> edits;
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (const char c : {'A', 'Q', '=', '\n', '-', '*', ' '}) {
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
            EXPECT_TRUE(t == again || t + "\n" == again) << "accepted a text the writer does not make:\n" << t;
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

TEST(Args, DefaultsAndOptions) {
    const Args k = parse({"keygen"});
    EXPECT_EQ(k.command, Command::keygen);
    EXPECT_EQ(k.set, 'B');
    EXPECT_EQ(k.public_key, "tamok-sign.pub");
    EXPECT_EQ(k.secret_key, "tamok-sign.key");
    EXPECT_FALSE(k.force);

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

    EXPECT_EQ(parse({"--help"}).command, Command::help);
    EXPECT_EQ(parse({"sign", "--help"}).command, Command::help);
    EXPECT_EQ(parse({"--version"}).command, Command::version);
}

TEST(Args, RefusesWithTheReason) {
    const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> cases = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command"},
        {{"sign"}, "no FILE"},
        {{"sign", "a", "b"}, "more than one FILE"},
        {{"sign", "-"}, "needs -o SIGFILE"},
        {{"verify", "-"}, "needs -x SIGFILE"},
        {{"sign", "-f", "a"}, "unknown option '-f'"},   // -f is keygen's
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
        {{"sign", "-s", "", "a"}, "empty value"},
        {{"kat", "-n", "-1"}, "COUNT must be"},
        {{"kat", "-n", "10x"}, "COUNT must be"},
        {{"kat", "-n", "100001"}, "COUNT must be"},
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
